/*
 * Exports one song as a Standard MIDI File. run_midi resolves and checks the input name, loads the
 * song, gathers the control files its header names and has midi_of_song build the result in
 * memory. The output is opened after that, so a song that cannot be converted leaves an existing
 * output as it was.
 */
#include "driver/midi_run.h"

#include <cstring>
#include <string>
#include <vector>

#include "api/midi.h"
#include "common/banner.h"
#include "common/messages.h"
#include "common/song_names.h"
#include "common/speak.h"
#include "driver/console_job.h"
#include "driver/names.h"
#include "driver/options.h"
#include "driver/signature.h"
#include "driver/stages.h"
#include "platform/directory.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/replace.h"

namespace zanto {

namespace {

// Larger than any control file (an LA image is about 22 KiB, GS settings 2.6 KiB).
constexpr size_t MAX_CONTROL_FILE = 1u << 16;

// The control file `name` in the song's directory: the name as written, else
// the first that differs from it only in letter case.
void find_control_file(const std::string& song_dir, ControlFile& f) {
  if (f.name.empty()) return;
  std::vector<std::string> files = dir_list_files(song_dir);
  std::string found;
  // The exact name is sought through the whole list first, so it wins even when a case variant is
  // listed earlier; the second loop runs just while nothing is found.
  for (const std::string& entry : files) {
    if (entry == f.name) found = entry;
  }
  for (size_t i = 0; found.empty() && i < files.size(); ++i) {
    if (same_but_case(files[i], f.name)) found = files[i];
  }
  if (found.empty()) return;
  HeapBytes bytes;
  // A file that cannot be read, or not within the limit of 65536 bytes, keeps found false like a
  // missing one.
  if (file_read_all(song_dir + found, bytes, MAX_CONTROL_FILE) != ReadAll::ok) return;
  f.bytes.assign(bytes.data, bytes.data + bytes.size);
  f.found = true;
}

}  // namespace

void find_control_files(const std::string& song_path, const uint8_t* song, size_t size, ControlFile files[2]) {
  std::string names[2];
  control_file_names(song, size, names);
  const NameParts parts = split_name(song_path);
  // Slot k of files matches slot k of the names from the header; an empty name keeps its slot,
  // with found false.
  for (int k = 0; k < 2; ++k) {
    files[k].name = names[k];
    find_control_file(parts.drive + parts.dir, files[k]);
  }
}

int run_midi(Job& job, const CommandLine& line) {
  print_console_banner(job);
  const bool timebase_given = line.timebase_given;
  apply_options(line, job);
  job.input = line.names[0];
  job.output = line.names[1];
  // Must come before the signature check and the load, which open the name as rewritten here.
  resolve_input_name(job.input, job.is_r36);
  const NameParts out_parts = split_name(job.output);
  if (out_parts.ext.empty()) job.output += ".mid";
  if (check_signature(job, job.input) != 0) return 1;
  HeapBytes song;
  load_input(job, song);
  if (const msg::Id message = load_failure(job)) return complain(job, message, job.input) != 0;

  ControlFile files[2];
  find_control_files(job.input, song.data, song.size, files);

  MidiOptions options;
  options.name = job.input.c_str();
  // apply_options fills job.timebase from the default too, so 0 is passed to say that no -tN was
  // given.
  options.timebase = timebase_given ? job.timebase.ticks : 0;
  options.keep_repeats = job.no_expand;
  options.mend = job.mend;
  std::string smf;
  if (midi_of_song(song.data, song.size, options, files, job, smf) != 0) {
    show_failure(job);
    return 1;
  }
  // A missing control file is told but does not stop the export.
  for (const ControlFile& f : files) {
    if (!f.name.empty() && !f.found) say_named(job, "\nCONTROL FILE %s NOT FOUND", f.name);
  }

  say_named(job, "\n\nNOW MAKING FILE %s\n", job.output);
  // The bytes go to a replacement that becomes the output at replace_commit; a short write aborts
  // it instead.
  Replacement r;
  if (replace_begin(job.output, r) != 0) return complain(job, msg::file_cannot_create, job.output) != 0;
  if (file_write(r.file, smf.data(), static_cast<long>(smf.size())) != static_cast<long>(smf.size())) {
    replace_abort(r);
    return complain(job, msg::file_cannot_create, job.output) != 0;
  }
  if (replace_commit(r) != 0) return complain(job, msg::file_cannot_create, job.output) != 0;
  say_line(job, "\nConvert end");
  return 0;
}

}  // namespace zanto

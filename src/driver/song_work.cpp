/*
 * Turns one song of a batch into one staged output, as a converted song or a MIDI file, and
 * reports the outcome as a SongResult. convert_song checks the output's path, reads the input,
 * converts it in memory, and only then opens the folder and writes, so a song that cannot be read
 * or converted leaves the output's folder untouched. The root is shared between workers and its
 * set of cleaned folders is changed under its mutex, while the WorkerFolder is used without a lock
 * and so must belong to one worker. Failures come back as results with a reason in Japanese and
 * English.
 */
#include "driver/song_work.h"

#include <cstdint>

#include "api/midi.h"
#include "common/messages.h"
#include "common/timebases.h"
#include "driver/midi_run.h"
#include "engine/engine.h"
#include "engine/mend.h"
#include "platform/directory.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "timeline/compare.h"
#include "timeline/report.h"

namespace zanto {

namespace {

// What the JSON report of the song converted is written from.
SongReport report_of(const HeapBytes& song, const Conversion& done, const Request& request) {
  // These spans only view the bytes, so both songs must still be held here: the report has to be
  // made before the converted song is cleared.
  const std::span<const uint8_t> input(song.data, song.size);
  SongReport report;
  // A mended conversion names what it mended.
  report.mend = request.mend;
  if (request.mend) report.unmended = comparison_unmended(request, input);
  report.comparison = compare_songs(input, {done.song.data, done.song.size}, done.output_timebase, done.input_timebase);
  return report;
}

// A failure's reason on one line: its Japanese bytes without the newlines
// around them, and its English.
void give_reason(SongResult& r, const Failure& f) {
  for (const ConsolePiece& p : failure_pieces(f)) r.reason += p.bytes;
  while (!r.reason.empty() && r.reason.back() == '\n') r.reason.pop_back();
  // With "\nX\n" the loop leaves "\nX" and this leaves "X". If nothing but newlines came in, the
  // string is already empty and erasing up to npos does nothing.
  r.reason.erase(0, r.reason.find_first_not_of('\n'));
  r.reason_en = failure_english(f);
}

SongResult failed(const SongTask& task, msg::Id reason) {
  return song_refused(task.input, task.output, Outcome::failed, reason);
}

// Called for a status other than ok; whatever has no message of its own counts as a folder that
// cannot be created.
msg::Id folder_reason(FolderStatus status) {
  switch (status) {
    case FolderStatus::not_safe: return msg::folder_not_safe;
    case FolderStatus::too_many_files: return msg::too_many_files;
    default: return msg::out_cannot_create;
  }
}

// The output's folder, made when missing; the first use of a folder in a run
// removes what killed runs left there. msg::none, or the reason it failed.
msg::Id open_folder(const SongTask& task, OutputRoot& root, WorkerFolder& last, StagedFolder& folder) {
  if (!last.open || last.below != task.folder) {
    staged_close_folder(last.folder);
    // Cleared before the new open, so that after a failure the next song does not take the closed
    // folder for an open one.
    last.open = false;
    const FolderStatus status = staged_open_below(root.folder, task.folder, last.folder);
    if (status != FolderStatus::ok) return folder_reason(status);
    last.open = true;
    last.below = task.folder;
    bool first;
    {
      std::lock_guard<std::mutex> lock(root.mutex);
      // Keyed by device and inode, so two paths to the same folder count once; insert answers true
      // to just one worker. The lock covers the set alone, not the removal of files.
      first = root.cleaned.insert({last.folder.id.dev, last.folder.id.ino}).second;
    }
    if (first) staged_remove_dead(last.folder);
  }
  // The caller gets a copy to give away, and `last` stays open for the next song of the same
  // folder.
  const FolderStatus status = staged_copy_folder(last.folder, folder);
  return status == FolderStatus::ok ? msg::none : folder_reason(status);
}

// The song as the Standard MIDI File of `zanto --midi [-tN] [-rn]`, with
// the control files beside it, in `out`; false with the reason in `r`.
bool export_midi(const SongTask& task, const BatchArgs& args, const HeapBytes& song, HeapBytes& out, SongResult& r) {
  ControlFile files[2];
  find_control_files(task.input, song.data, song.size, files);
  Job job;
  MidiOptions options;
  options.name = task.input.c_str();
  options.timebase = args.timebase;
  options.keep_repeats = args.keep_repeats;
  options.mend = args.mend;
  std::string smf;
  if (midi_of_song(song.data, song.size, options, files, job, smf) != 0) {
    give_reason(r, job.failure);
    return false;
  }
  const int own = song_timebase(song.data, song.size);
  r.input_timebase = own;
  // A timebase of 0 keeps the song's own here, whereas convert_song takes 0 as 96 for a
  // conversion.
  r.output_timebase = args.timebase != 0 ? args.timebase : own;
  if (!out.append(smf.data(), smf.size())) {
    Failure f;
    f.message = msg::no_memory;
    give_reason(r, f);
    return false;
  }
  return true;
}

}  // namespace

SongResult song_refused(const std::string& input, const std::string& output, Outcome outcome, msg::Id reason,
                        const std::string& file) {
  SongResult r;
  r.outcome = outcome;
  r.input = input;
  r.output = output;
  Failure f;
  f.message = reason;
  f.file = file;
  give_reason(r, f);
  return r;
}

SongResult convert_song(const SongTask& task, const BatchArgs& args, OutputRoot& root, WorkerFolder& last) {
  // An output already there: never the input itself, replaced only when
  // asked, and then only when it is a regular file.
  OsFileId out_id, in_id;
  if (const EntryKind there = path_kind(task.output, false, &out_id); there != EntryKind::none) {
    // Tested before `overwrite`, so that even a run told to replace files cannot write over its
    // own input.
    if (path_kind(task.input, true, &in_id) != EntryKind::none && in_id == out_id) {
      return failed(task, msg::out_is_input);
    }
    if (!args.overwrite) {
      return song_refused(task.input, task.output, Outcome::skipped, msg::out_exists);
    }
    if (there != EntryKind::file) return failed(task, msg::out_not_regular);
  }
  HeapBytes song;
  switch (file_read_all(task.input, song, MAX_SONG_BYTES)) {
    case ReadAll::ok: break;
    case ReadAll::too_large: return failed(task, msg::song_too_large);
    case ReadAll::too_many_files: return failed(task, msg::too_many_files);
    case ReadAll::changed: return failed(task, msg::song_changed);
    default: return failed(task, msg::song_cannot_read);
  }
  // The outcome is set only on the last step; the earlier returns of `r` leave it at its default
  // and add the reason.
  SongResult r;
  r.input = task.input;
  r.output = task.output;
  Conversion done;
  if (args.midi) {
    if (!export_midi(task, args, song, done.song, r)) return r;
  } else {
    Request request;
    request.song = SongBytes{song.data, song.size, SongBytes::Problem::none};
    request.timebase = args.timebase == 0 ? 96 : args.timebase;
    request.keep_repeats = args.keep_repeats;
    request.mend = args.mend;
    name_song(request, task.input.c_str(), 0);
    done = convert(request);
    if (!converted(done)) {
      // Comes before give_reason, which builds its text from the failure as it then stands.
      find_largest_fitting(done.failure, request);
      give_reason(r, done.failure);
      return r;
    }
    r.input_timebase = done.input_timebase;
    r.output_timebase = done.output_timebase;
    if (args.json) r.report = report_of(song, done, request);
  }
  StagedFolder folder;
  const msg::Id folder_failure = open_folder(task, root, last, folder);
  // The `failed` given for a folder that did not open only keeps staged_begin from running; the
  // folder's own reason is returned before the switch looks at it.
  const StageStatus staged =
      folder_failure != msg::none ? StageStatus::failed : staged_begin(std::move(folder), task.name, args.overwrite, r.staged);
  const long size = static_cast<long>(done.song.size);
  // A short write counts as a failure. The song's memory is released right after, whichever way
  // the staging went.
  const bool written = staged == StageStatus::ok && file_write(r.staged.file, done.song.data, size) == size;
  done.song.clear();
  if (folder_failure != msg::none) return failed(task, folder_failure);
  switch (staged) {
    case StageStatus::ok: break;
    case StageStatus::not_regular: return failed(task, msg::out_not_regular);
    case StageStatus::too_many_files: return failed(task, msg::too_many_files);
    case StageStatus::failed: return failed(task, msg::out_cannot_create);
  }
  if (!written) {
    // failed() builds a new result without the staged file, so it is aborted while `r` still holds
    // it.
    staged_abort(r.staged);
    return failed(task, msg::out_write_failure);
  }
  // The written file goes back in `r.staged`, neither committed nor closed here: that is left to
  // the caller.
  r.outcome = Outcome::converted;
  return r;
}

}  // namespace zanto

#include "api/conversion.h"

#include <cstring>
#include <new>
#include <string>

#include "api/mend.h"
#include "common/banner.h"
#include "common/messages.h"
#include "common/report.h"
#include "common/timebases.h"
#include "convert/convert.h"
#include "expand/expand.h"
#include "platform/paths.h"
#include "song/song_format.h"
#include "song/split.h"

namespace zanto {

namespace {

bool same_letters(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char c = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 'a' + 'A') : a[i];
    if (c != b[i]) return false;
  }
  return true;
}

// The names a run of `zanto NAME NAME` would use when NAME's file is the
// song: the name itself where it has the song's extension in some letter
// case (the one the command line finds), else the name with ".RCP" or
// ".R36"; the output always with the extension in upper case.
void name_job(Job& job, const char* name) {
  const std::string given = name ? name : "SONG.RCP";
  const NameParts parts = split_name(given);
  job.is_r36 = same_letters(parts.ext, ".R36");
  const char* ext = job.is_r36 ? ".R36" : ".RCP";
  job.input = same_letters(parts.ext, ext) ? given : merge_name(parts, ext);
  job.output = merge_name(parts, ext);
}

// The song's own timebase, from its header as read: a song at 48, or with
// no timebase there, converts as asked; one at another timebase converts
// from it, at the same speed, where the conversion does that ratio, and is
// refused before anything is written otherwise.
int take_song_timebase(Job& job) {
  job.input_timebase = static_cast<int16_t>(song_timebase(job.song.data, job.song.size));
  if (job.input_timebase == 48) return 0;
  int16_t mul = 0, div_code = 0;
  if (!timebase_ratio(job.input_timebase, job.timebase.ticks, mul, div_code)) {
    const bool none = reachable_timebases(job.input_timebase).empty();
    return fail(job, none ? msg::timebase_refused_none : msg::timebase_refused, job.input, job.input_timebase);
  }
  job.timebase.mul = mul;
  job.timebase.div_code = div_code;
  return 0;
}

}  // namespace

int run_passes(Job& job, TrackStore& store, Workspace& w, OutputTarget& target) {
  if (take_song_timebase(job) != 0) return -1;
  if (split_song(job, store) != 0) return -1;
  if (job.no_expand) {
    say_line(job, "\npass2 nothing");
    say_line(job, "pass3 nothing");
  } else if (expand_song(job, store) != 0) {
    return -1;
  }
  if ((job.mend ? convert_timebase_mending(job, store, w) : convert_timebase(job, store, w)) != 0) return -1;
  if (assemble_song(job, store, target) != 0) return -1;
  if (patch_header(job, target) != 0) return -1;
  return 0;
}

int convert_in_memory(const uint8_t* song, size_t size, const MemoryOptions& options, Job& job, HeapBytes& out) {
  job.log.to_console = false;
  print_banner(job);
  if (!timebase_of_ticks(options.timebase == 0 ? 96 : options.timebase, job.timebase)) {
    fail(job, msg::bad_option, "-t" + std::to_string(options.timebase));
    print_usage(job);
    return 1;
  }
  job.no_expand = options.keep_repeats;
  job.mend = options.mend;
  name_job(job, options.name);
  // The signature check, as the command line makes it on the file.
  if (!song || size < static_cast<size_t>(SIGNATURE_SIZE) || size > MAX_SONG_BYTES) {
    fail(job, msg::cannot_read_input, job.input);
    return 1;
  }
  if (std::memcmp(song, SIGNATURE, SIGNATURE_SIZE) != 0) {
    fail(job, msg::not_rcm, job.input);
    return 1;
  }
  Workspace w;
  if (alloc_workspace(job, w) != 0) return 1;
  job.song = SongBytes{song, size, SongBytes::Problem::none};
  TrackStore store;
  store_memory(store, job);
  OutputTarget target;
  target.in_memory = true;
  if (run_passes(job, store, w, target) != 0) return 1;
  out = std::move(target.bytes);
  return 0;
}

int largest_fitting(const Job& job) {
  if (!job.song.data) return 0;
  return largest_fitting_timebase(song_timebase(job.song.data, job.song.size), job.timebase.ticks, [&job](int timebase) {
    const MemoryOptions options = memory_options(job, timebase);
    Job attempt;
    HeapBytes out;
    try {
      return convert_in_memory(job.song.data, job.song.size, options, attempt, out) == 0;
    } catch (const std::bad_alloc&) {
      return false;  // no memory to try: not known to fit
    }
  });
}

}  // namespace zanto

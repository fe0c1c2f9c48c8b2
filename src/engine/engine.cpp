#include "engine/engine.h"

#include "engine/mend.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/song_names.h"
#include "common/speak.h"
#include "common/timebases.h"
#include "convert/convert.h"
#include "convert/workspace.h"
#include "expand/expand.h"
#include "song/assemble.h"
#include "song/song_format.h"
#include "song/split.h"
#include "song/track_store.h"

namespace zanto {

namespace {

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

// Passes 1 to 4, the assembly into `target` and the header patch.
int run_passes(Job& job, TrackStore& store, Workspace& w, OutputTarget& target) {
  if (take_song_timebase(job) != 0) return -1;
  if (split_song(job, store, w.spares) != 0) return -1;
  if (job.no_expand) {
    say_line(job, "\npass2 nothing");
    say_line(job, "pass3 nothing");
  } else if (expand_song(job, store, w.spares) != 0) {
    return -1;
  }
  if ((job.mend ? convert_timebase_mending(job, store, w) : convert_timebase(job, store, w)) != 0) return -1;
  if (assemble_song(job, store, w.spares, target) != 0) return -1;
  if (patch_header(job, target) != 0) return -1;
  return 0;
}

void run(Job& job, const Request& request, Conversion& result) {
  Workspace own;
  if (!request.workspace && alloc_workspace(job, own) != 0) return;
  Workspace& w = request.workspace ? *request.workspace : own;
  // The one place the forms are chosen: the caller's (the work files and
  // the output file), or memory.
  TrackStore store;
  OutputTarget target;
  if (request.store_form) {
    store_in(store, *request.store_form, request.work_prefix);
    store.files.locked = request.locked;
  } else {
    store_memory(store);
  }
  if (request.output_form) target.form = request.output_form;
  int status = -1;
  try {
    status = run_passes(job, store, w, target);
  } catch (const std::bad_alloc&) {
    // Only the standard library's containers throw (names, the log, the
    // lists of pass 3 and of --mend); they fail as every other allocation
    // does, and the items and the output go as after any failure.
    status = fail(job, msg::no_memory);
  }
  if (status != 0) {
    drop_output(target);
    store_discard(store, std::max<int>(job.track_total, job.tracks_begun));
    return;
  }
  result.song = std::move(target.bytes);
}

}  // namespace

void name_song(Request& request, const char* name, int tracks) {
  const std::string given = name ? name : tracks == 36 ? "SONG.R36" : "SONG.RCP";
  const int named = song_kind(given);
  request.r36 = tracks == 0 ? named == 36 : tracks == 36;
  request.output = song_output_name(given, request.r36);
  request.input = tracks != 0 || named == (request.r36 ? 36 : 18) ? given : request.output;
}

Conversion convert(const Request& request) {
  Conversion result;
  Job job;
  job.log.console = request.console;
  job.log.keep = request.keep_log;
  job.no_expand = request.keep_repeats;
  job.mend = request.mend;
  job.is_r36 = request.r36;
  job.input = request.input;
  job.output = request.output;
  job.song = request.song;
  const SongBytes& song = request.song;
  if (!timebase_of_ticks(request.timebase, job.timebase)) {
    fail(job, msg::lib_bad_timebase, {}, request.timebase);
  } else if (!request.store_form && song.size > MAX_SONG_BYTES) {
    fail(job, msg::lib_too_big, {}, static_cast<long>(song.size));
  } else if (!request.store_form && (!song.data || song.size < static_cast<size_t>(SIGNATURE_SIZE))) {
    // In Japanese as the command line says of a file too short; the English
    // says how short.
    fail(job, msg::lib_too_short, {}, static_cast<long>(song.size));
  } else if (!request.store_form && std::memcmp(song.data, SIGNATURE, SIGNATURE_SIZE) != 0) {
    fail(job, msg::not_rcm);
  } else {
    run(job, request, result);
  }
  result.failure = std::move(job.failure);
  result.input_timebase = job.input_timebase;
  result.output_timebase = job.timebase.ticks;
  result.tracks = job.is_r36 ? 36 : 18;
  result.log = std::move(job.log);
  return result;
}

int largest_fitting(const Request& request) {
  Request attempt = request;
  attempt.console = nullptr;
  attempt.keep_log = false;
  attempt.store_form = nullptr;
  attempt.output_form = nullptr;
  return largest_fitting_timebase(song_timebase(request.song.data, request.song.size), request.timebase,
                                  [&attempt](int timebase) {
                                    attempt.timebase = timebase;
                                    try {
                                      return converted(convert(attempt));
                                    } catch (const std::bad_alloc&) {
                                      return false;  // no memory to try: not known to fit
                                    }
                                  });
}

void find_largest_fitting(Failure& failure, const Request& request) {
  if (failure.message == msg::track_too_large) failure.largest = largest_fitting(request);
}

}  // namespace zanto

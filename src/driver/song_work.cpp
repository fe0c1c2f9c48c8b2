#include "driver/song_work.h"

#include <cstdint>

#include "common/messages.h"
#include "engine/engine.h"
#include "platform/directory.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "timeline/compare.h"
#include "timeline/report.h"

namespace zanto {

namespace {

// Larger than any song: 36 tracks of the most events a track can hold.
constexpr size_t MAX_BATCH_SONG_BYTES = 4u << 20;

// The JSON report of the song converted.
std::string report_of(const HeapBytes& song, const Conversion& done) {
  const SongComparison comparison =
      compare_songs(std::vector<uint8_t>(song.data, song.data + song.size),
                    std::vector<uint8_t>(done.song.data, done.song.data + done.song.size), done.output_timebase,
                    done.input_timebase);
  return report_json(comparison, false);
}

// A failure's reason on one line: its Japanese bytes without the newlines
// around them, and its English.
void give_reason(SongResult& r, const Failure& f) {
  for (const ConsolePiece& p : failure_pieces(f)) r.reason += p.bytes;
  while (!r.reason.empty() && r.reason.back() == '\n') r.reason.pop_back();
  r.reason.erase(0, r.reason.find_first_not_of('\n'));
  r.reason_en = failure_english(f);
}

SongResult failed(const SongTask& task, msg::Id reason) {
  return song_refused(task.input, task.output, Outcome::failed, reason);
}

// The output's unnamed file, its folder made when missing.
StageStatus stage(const std::string& output, bool replace, StagedFile& staged) {
  StageStatus status = staged_begin(output, replace, staged);
  if (status != StageStatus::no_directory) return status;
  const NameParts parts = split_name(output);
  if (dir_make_all(parts.drive + parts.dir) != 0) return StageStatus::failed;
  return staged_begin(output, replace, staged);
}

}  // namespace

SongResult song_refused(const std::string& input, const std::string& output, Outcome outcome, msg::Id reason) {
  SongResult r;
  r.outcome = outcome;
  r.input = input;
  r.output = output;
  Failure f;
  f.message = reason;
  give_reason(r, f);
  return r;
}

SongResult convert_song(const SongTask& task, const BatchArgs& args) {
  // An output already there: never the input itself, and replaced only when asked.
  OsFileId out_id, in_id;
  if (path_kind(task.output, false, &out_id) != EntryKind::none) {
    if (path_kind(task.input, true, &in_id) != EntryKind::none && in_id == out_id) {
      return failed(task, msg::out_is_input);
    }
    if (!args.overwrite) {
      return song_refused(task.input, task.output, Outcome::skipped, msg::out_exists);
    }
  }
  HeapBytes song;
  switch (file_read_all(task.input, song, MAX_BATCH_SONG_BYTES)) {
    case ReadAll::ok: break;
    case ReadAll::too_large: return failed(task, msg::song_too_large);
    default: return failed(task, msg::song_cannot_read);
  }
  Request request;
  request.song = SongBytes{song.data, song.size, SongBytes::Problem::none};
  request.timebase = args.timebase == 0 ? 96 : args.timebase;
  request.keep_repeats = args.keep_repeats;
  name_song(request, task.input.c_str(), 0);
  Conversion done = convert(request);
  SongResult r;
  r.input = task.input;
  r.output = task.output;
  if (!converted(done)) {
    find_largest_fitting(done.failure, request);
    give_reason(r, done.failure);
    return r;
  }
  r.input_timebase = done.input_timebase;
  r.output_timebase = done.output_timebase;
  if (args.json) r.report_json = report_of(song, done);
  const StageStatus staged = stage(task.output, args.overwrite, r.staged);
  const long size = static_cast<long>(done.song.size);
  const bool written = staged == StageStatus::ok && file_write(r.staged.file, done.song.data, size) == size;
  done.song.clear();
  if (staged != StageStatus::ok) return failed(task, msg::out_cannot_create);
  if (!written) {
    staged_abort(r.staged);
    return failed(task, msg::out_write_failure);
  }
  r.outcome = Outcome::converted;
  return r;
}

}  // namespace zanto

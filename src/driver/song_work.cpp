#include "driver/song_work.h"

#include <cstdint>

#include "api/result.h"
#include "common/english.h"
#include "common/messages.h"
#include "platform/directory.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "zanto.h"

namespace zanto {

namespace {

// Larger than any song: 36 tracks of the most events a track can hold.
constexpr size_t MAX_BATCH_SONG_BYTES = 4u << 20;

// The last line of a log that is not empty: a failed conversion's message.
std::string last_line(const char* log, size_t size) {
  std::string text(log ? log : "", log ? size : 0);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const std::string::size_type start = text.rfind('\n');
  return start == std::string::npos ? text : text.substr(start + 1);
}

// The English meaning on one line.
std::string one_line(const char* text) {
  std::string line = text ? text : "";
  while (!line.empty() && line.back() == '\n') line.pop_back();
  for (char& c : line) {
    if (c == '\n') c = ' ';
  }
  return line;
}

SongResult failed(const SongTask& task, const char* reason) {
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

SongResult song_refused(const std::string& input, const std::string& output, Outcome outcome, const char* reason) {
  SongResult r;
  r.outcome = outcome;
  r.input = input;
  r.output = output;
  r.reason = reason;
  r.reason_en = english_message(reason, std::string(), 0);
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
  zanto_options options = {};
  options.name = task.input.c_str();
  options.timebase = args.timebase;
  options.keep_repeats = args.keep_repeats ? 1 : 0;
  options.reports = args.json ? ZANTO_REPORT_JSON : 0;
  zanto_result converted;
  if (convert_to_result(song.data, song.size, &options, args.mend, &converted) != 0) {
    std::string reason = last_line(converted.log, converted.log_size);
    std::string reason_en = one_line(converted.message_en);
    zanto_result_free(&converted);
    SongResult r;
    r.input = task.input;
    r.output = task.output;
    r.reason = reason;
    r.reason_en = reason_en;
    return r;
  }
  SongResult r;
  r.input = task.input;
  r.output = task.output;
  r.input_timebase = converted.input_timebase;
  r.output_timebase = converted.output_timebase;
  if (converted.report_json) r.report_json = converted.report_json;
  const StageStatus staged = stage(task.output, args.overwrite, r.staged);
  const bool written = staged == StageStatus::ok &&
                       file_write(r.staged.file, converted.song, static_cast<long>(converted.song_size)) ==
                           static_cast<long>(converted.song_size);
  zanto_result_free(&converted);
  if (staged != StageStatus::ok) return failed(task, msg::out_cannot_create);
  if (!written) {
    staged_abort(r.staged);
    return failed(task, msg::out_write_failure);
  }
  r.outcome = Outcome::converted;
  return r;
}

}  // namespace zanto

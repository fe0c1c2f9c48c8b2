#include "driver/song_work.h"

#include <cstdint>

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

const char* folder_reason(FolderStatus status) {
  switch (status) {
    case FolderStatus::not_safe: return msg::folder_not_safe;
    case FolderStatus::too_many_files: return msg::too_many_files;
    default: return msg::out_cannot_create;
  }
}

// The output's folder, made when missing; the first use of a folder in a run
// removes what killed runs left there. nullptr, or the reason it failed.
const char* open_folder(const SongTask& task, OutputRoot& root, WorkerFolder& last, StagedFolder& folder) {
  if (!last.open || last.below != task.folder) {
    staged_close_folder(last.folder);
    last.open = false;
    const FolderStatus status = staged_open_below(root.folder, task.folder, last.folder);
    if (status != FolderStatus::ok) return folder_reason(status);
    last.open = true;
    last.below = task.folder;
    bool first;
    {
      std::lock_guard<std::mutex> lock(root.mutex);
      first = root.cleaned.insert({last.folder.id.dev, last.folder.id.ino}).second;
    }
    if (first) staged_remove_dead(last.folder);
  }
  const FolderStatus status = staged_copy_folder(last.folder, folder);
  return status == FolderStatus::ok ? nullptr : folder_reason(status);
}

}  // namespace

SongResult song_refused(const std::string& input, const std::string& output, Outcome outcome, const char* reason,
                        const std::string& file) {
  SongResult r;
  r.outcome = outcome;
  r.input = input;
  r.output = output;
  r.reason = reason;
  const std::string::size_type at = r.reason.find("%s");
  if (at != std::string::npos) r.reason.replace(at, 2, file);
  r.reason_en = english_message(reason, file, 0);
  return r;
}

SongResult convert_song(const SongTask& task, const BatchArgs& args, OutputRoot& root, WorkerFolder& last) {
  // An output already there: never the input itself, replaced only when
  // asked, and then only when it is a regular file.
  OsFileId out_id, in_id;
  if (const EntryKind there = path_kind(task.output, false, &out_id); there != EntryKind::none) {
    if (path_kind(task.input, true, &in_id) != EntryKind::none && in_id == out_id) {
      return failed(task, msg::out_is_input);
    }
    if (!args.overwrite) {
      return song_refused(task.input, task.output, Outcome::skipped, msg::out_exists);
    }
    if (there != EntryKind::file) return failed(task, msg::out_not_regular);
  }
  HeapBytes song;
  switch (file_read_all(task.input, song, MAX_BATCH_SONG_BYTES)) {
    case ReadAll::ok: break;
    case ReadAll::too_large: return failed(task, msg::song_too_large);
    case ReadAll::too_many_files: return failed(task, msg::too_many_files);
    default: return failed(task, msg::song_cannot_read);
  }
  zanto_options options = {};
  options.name = task.input.c_str();
  options.timebase = args.timebase;
  options.keep_repeats = args.keep_repeats ? 1 : 0;
  options.reports = args.json ? ZANTO_REPORT_JSON : 0;
  zanto_result converted;
  if (zanto_convert_ex(song.data, song.size, &options, &converted) != 0) {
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
  StagedFolder folder;
  const char* folder_failure = open_folder(task, root, last, folder);
  const StageStatus staged =
      folder_failure ? StageStatus::failed : staged_begin(std::move(folder), task.name, args.overwrite, r.staged);
  const bool written = staged == StageStatus::ok &&
                       file_write(r.staged.file, converted.song, static_cast<long>(converted.song_size)) ==
                           static_cast<long>(converted.song_size);
  zanto_result_free(&converted);
  if (folder_failure) return failed(task, folder_failure);
  switch (staged) {
    case StageStatus::ok: break;
    case StageStatus::not_regular: return failed(task, msg::out_not_regular);
    case StageStatus::too_many_files: return failed(task, msg::too_many_files);
    case StageStatus::failed: return failed(task, msg::out_cannot_create);
  }
  if (!written) {
    staged_abort(r.staged);
    return failed(task, msg::out_write_failure);
  }
  r.outcome = Outcome::converted;
  return r;
}

}  // namespace zanto

// The C API of include/zanto.h over convert_in_memory.
#include "zanto.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "api/conversion.h"
#include "api/result.h"
#include "common/banner.h"
#include "common/english.h"
#include "common/messages.h"
#include "common/report.h"
#include "timeline/compare.h"
#include "timeline/report.h"

namespace zanto {
namespace {

// A copy of `text` the caller frees with zanto_free; nullptr without memory.
char* c_text(const std::string& text) {
  auto* p = static_cast<char*>(std::malloc(text.size() + 1));
  if (p) std::memcpy(p, text.c_str(), text.size() + 1);
  return p;
}

// The message without the newlines that open and close it on the console.
std::string trimmed(const std::string& text) {
  size_t first = text.find_first_not_of('\n');
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of('\n');
  return text.substr(first, last - first + 1);
}

void fill(zanto_result* result, const uint8_t* song, size_t size, const zanto_options& options, bool mend) {
  MemoryOptions memory;
  memory.name = options.name;
  memory.timebase = options.timebase;
  memory.keep_repeats = options.keep_repeats != 0;
  memory.mend = mend;
  Job job;
  HeapBytes converted;
  int status = convert_in_memory(song, size, memory, job, converted);
  // The largest timebase a song too large fits at, tried once this
  // conversion's memory is given back.
  if (status != 0 && job.failure.message == msg::track_too_large) {
    const std::string english = english_message(job.failure.message, job.failure.file, job.failure.number);
    job.failure.english = english_fill_largest(english, largest_fitting(job));
  }
  result->status = status;
  result->input_timebase = job.input_timebase;
  result->output_timebase = status == 0 || job.failure.message != msg::bad_option ? job.timebase.ticks : 0;
  if (status == 0 && (options.reports & (ZANTO_REPORT_TEXT | ZANTO_REPORT_JSON | ZANTO_REPORT_NOTES))) {
    const std::vector<uint8_t> input(song, song + size);
    SongComparison comparison =
        compare_songs(input, std::vector<uint8_t>(converted.data, converted.data + converted.size),
                      job.timebase.ticks, job.input_timebase);
    // A mended conversion names what it mended: the changes of the song
    // converted without --mend.
    SongComparison plain;
    if (mend) {
      MemoryOptions unmended = memory;
      unmended.mend = false;
      Job without;
      HeapBytes plain_song;
      if (convert_in_memory(song, size, unmended, without, plain_song) == 0) {
        plain = compare_songs(input, std::vector<uint8_t>(plain_song.data, plain_song.data + plain_song.size),
                              job.timebase.ticks, job.input_timebase);
      }
    }
    const SongComparison* from = mend ? &plain : nullptr;
    if (options.reports & ZANTO_REPORT_TEXT) result->report_text = c_text(report_text(comparison, from));
    if (options.reports & ZANTO_REPORT_JSON) result->report_json = c_text(report_json(comparison, false, from));
    if (options.reports & ZANTO_REPORT_NOTES) result->report_notes = c_text(report_json(comparison, true, from));
  }
  result->log = c_text(job.log.bytes);
  result->log_size = job.log.bytes.size();
  result->log_utf8 = c_text(job.log.utf8);
  if (status != 0) {
    result->message = c_text(trimmed(job.failure.utf8) + "\n" + job.failure.english);
    result->message_en = c_text(job.failure.english);
  } else {
    result->song_size = converted.size;
    result->song = converted.release();
  }
}

// A result that says only that memory ran out, made without allocating more
// than its texts.
void out_of_memory(zanto_result* result) {
  zanto_result_free(result);
  result->status = 1;
  result->input_timebase = 48;
  static constexpr char japanese[] = "\xe3\x83\xa1\xe3\x83\xa2\xe3\x83\xaa\xe3\x81\x8c\xe8\xb6\xb3\xe3\x82\x8a\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93";
  result->message = c_text(std::string(japanese) + "\nNot enough memory.");
  result->message_en = c_text("Not enough memory.");
  result->log = c_text(msg::no_memory);
  result->log_size = result->log ? std::strlen(msg::no_memory) : 0;
  result->log_utf8 = c_text(std::string("\n") + japanese + "\n");
}

}  // namespace

int convert_to_result(const unsigned char* song, size_t size, const zanto_options* options, bool mend,
                      zanto_result* result) {
  if (!result) return 1;
  std::memset(result, 0, sizeof *result);
  zanto_options given{};
  if (options) given = *options;
  try {
    fill(result, song, size, given, mend);
    if (!result->log || !result->log_utf8 || (result->status != 0 && (!result->message || !result->message_en))) {
      out_of_memory(result);
    }
  } catch (...) {
    out_of_memory(result);
  }
  return result->status;
}

}  // namespace zanto

extern "C" {

int zanto_convert_ex(const unsigned char* song, size_t size, const zanto_options* options, zanto_result* result) {
  return zanto::convert_to_result(song, size, options, false, result);
}

void zanto_result_free(zanto_result* result) {
  if (!result) return;
  std::free(result->song);
  std::free(result->log);
  std::free(result->log_utf8);
  std::free(result->message);
  std::free(result->message_en);
  std::free(result->report_text);
  std::free(result->report_json);
  std::free(result->report_notes);
  std::memset(result, 0, sizeof *result);
}

int zanto_convert(const unsigned char* song, size_t size, const char* name, int timebase, int keep_repeats,
                  unsigned char** out, size_t* out_size, char** message) {
  if (out) *out = nullptr;
  if (out_size) *out_size = 0;
  if (message) *message = nullptr;
  if (!out || !out_size || !message) return 1;
  zanto_options options{name, timebase, keep_repeats, 0};
  zanto_result result;
  int status = zanto_convert_ex(song, size, &options, &result);
  *out = result.song;
  *out_size = result.song_size;
  *message = result.message;
  result.song = nullptr;
  result.message = nullptr;
  zanto_result_free(&result);
  return status;
}

void zanto_free(void* p) { std::free(p); }

const char* zanto_version(void) { return zanto::VERSION_TEXT; }

}  // extern "C"

// The C API of include/zanto.h over the engine: the settings checked, the
// song converted, and the failure rendered into the outcome's texts.
#include "zanto.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <new>
#include <string>

#include "api/midi.h"
#include "common/banner.h"
#include "common/messages.h"
#include "common/speak.h"
#include "common/timebases.h"
#include "engine/engine.h"
#include "engine/mend.h"
#include "timeline/compare.h"
#include "timeline/report.h"

struct zanto_outcome {
  int code = ZANTO_OK;
  zanto::HeapBytes song;
  static constexpr int TEXTS = ZANTO_TEXT_REPORT_NOTES + 1;
  std::string texts[TEXTS];
  bool has[TEXTS] = {};
  // The reports' texts, each ending in a NUL, in blocks of their own that a
  // result takes over as they are; empty where not asked for or not made.
  static constexpr int REPORTS = ZANTO_TEXT_REPORT_NOTES - ZANTO_TEXT_REPORT + 1;
  zanto::HeapBytes reports[REPORTS];
  long numbers[ZANTO_NUMBER_TRACKS + 1] = {};
};

namespace zanto {
namespace {

struct CodeRow {
  const char* name;
  const char* english;
};

// Indexed by zanto_code.
constexpr CodeRow codes[] = {
    {"ZANTO_OK", "Converted."},
    {"ZANTO_BAD_ARGUMENT",
     "An argument is not one the library takes: a NULL song, settings whose size is not set, or a field of no "
     "known value. See zanto.h for what each takes."},
    {"ZANTO_BAD_TIMEBASE",
     "The timebase is not one of 60, 96, 120, 144, 192, 240, 288, 336, 384, 432 and 480. Give one of them, or 0 "
     "for 96."},
    {"ZANTO_TOO_BIG", "The bytes are more than any song has (over 16 MiB): they are no song."},
    {"ZANTO_NOT_A_SONG",
     "The bytes are no song of the sequencer: shorter than a song's start, or its first bytes are not a song's."},
    {"ZANTO_NO_MEMORY", "Not enough memory for the conversion. Free some, or convert fewer songs at once."},
    {"ZANTO_UNSUPPORTED",
     "Asked for what this version of the library does not do (a settings field of a later version). Use a "
     "later library."},
    {"ZANTO_DAMAGED", "The song ends before its data does: it may be damaged or cut short."},
    {"ZANTO_TIMEBASE_REFUSED",
     "The song declares a timebase of its own, and the one asked is not one it converts to at the same speed. "
     "Choose one its message lists."},
    {"ZANTO_TOO_MANY_EVENTS",
     "A track has too many events for the conversion. Converting with keep_repeats (-rn) keeps it smaller."},
    {"ZANTO_TRACK_TOO_LARGE",
     "A track grows too large at this timebase. Convert at a lower one: the largest that fits is "
     "ZANTO_NUMBER_LARGEST_FITTING."},
    {"ZANTO_NOT_FOUND", "The song file was not found."},
    {"ZANTO_CANNOT_READ", "A file or folder cannot be opened or read. Check that it is there and that you may read it."},
    {"ZANTO_WORK_FILE",
     "A work file could not be made, written, read or removed. Check that TMP names a directory you may write "
     "to and that its disk has room."},
    {"ZANTO_OUTPUT_FAILED",
     "The output could not be made or written. Check that you may write to its folder and that its disk has room."},
    {"ZANTO_LOCK",
     "The lock of the work directory could not be made. Set XDG_RUNTIME_DIR or HOME to a directory of your own, "
     "or TMP to a private directory."},
    {"ZANTO_BAD_OPTION", "An option of the command line is not known. Run `zanto --help` for the options."},
    {"ZANTO_OUTPUT_EXISTS", "The output already exists and is kept (--overwrite replaces it)."},
    {"ZANTO_OUTPUT_IS_INPUT", "The output would be the song itself: give another name or folder."},
    {"ZANTO_NAME_COLLISION", "Two songs would be written to the same output: rename one of the two."},
    {"ZANTO_UNSAFE_FOLDER",
     "A folder on the way to the output is a link, another user's, or one that others may write to: choose an "
     "output folder of your own."},
    {"ZANTO_TOO_MANY_FILES", "Too many files are open: raise the limit (ulimit -n) or give fewer --jobs."},
    {"ZANTO_NO_THREAD",
     "No thread could be started for the conversion: too many processes or too little memory (see ulimit -u and "
     "ulimit -v)."},
    {"ZANTO_CHANGING",
     "A song file kept changing while it was read: another program is writing it. Wait until it is written, then "
     "run again."},
};
static_assert(std::size(codes) == ZANTO_CHANGING + 1);

// The settings as this library knows them, from a struct of `given->size`
// bytes: fields past an older struct's end read as 0, and a newer struct is
// taken when it asks nothing of the fields past these. ZANTO_OK, or the code
// with the argument named in `what`.
int read_settings(const zanto_settings* given, zanto_settings& s, const char*& what) {
  s = zanto_settings{};
  if (!given) return ZANTO_OK;
  constexpr size_t least = offsetof(zanto_settings, timebase) + sizeof(int);
  if (given->size < least) {
    what = "settings.size";
    return ZANTO_BAD_ARGUMENT;
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(given);
  for (size_t i = sizeof(zanto_settings); i < given->size; ++i) {
    if (bytes[i] != 0) {
      what = "settings (a field of a later library)";
      return ZANTO_UNSUPPORTED;
    }
  }
  std::memcpy(&s, given, given->size < sizeof s ? given->size : sizeof s);
  if (s.kind != 0 && s.kind != 18 && s.kind != 36) what = "settings.kind";
  else if (s.output != ZANTO_OUTPUT_SONG && s.output != ZANTO_OUTPUT_MIDI) what = "settings.output";
  else if (s.reports & ~(ZANTO_REPORT_TEXT | ZANTO_REPORT_JSON | ZANTO_REPORT_NOTES)) what = "settings.reports";
  else return ZANTO_OK;
  return ZANTO_BAD_ARGUMENT;
}

// The message without the newlines that open and close it on the console.
std::string trimmed(const std::string& text) {
  // Newlines inside the text stay. For "\nab\n" first is 1 and last is 2, so two characters are
  // kept; a text of newlines alone has no first and gives an empty string.
  size_t first = text.find_first_not_of('\n');
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of('\n');
  return text.substr(first, last - first + 1);
}

void set_text(zanto_outcome& o, int which, std::string text) {
  o.texts[which] = std::move(text);
  o.has[which] = true;
}

// The failure's code, texts and numbers; its Japanese also ends the log.
void tell(zanto_outcome& o, const Failure& f, Log* log) {
  const std::vector<ConsolePiece> pieces = failure_pieces(f);
  const std::string utf8 = console_utf8(pieces);
  o.code = message_row(f.message).code;
  set_text(o, ZANTO_TEXT_MESSAGE, trimmed(utf8));
  set_text(o, ZANTO_TEXT_ENGLISH, failure_english(f));
  if (std::string fix = failure_fix(f); !fix.empty()) set_text(o, ZANTO_TEXT_FIX, std::move(fix));
  if (f.message == msg::too_many_events || f.message == msg::track_too_large) o.numbers[ZANTO_NUMBER_TRACK] = f.number;
  o.numbers[ZANTO_NUMBER_LARGEST_FITTING] = f.largest;
  if (log) {
    for (const ConsolePiece& p : pieces) log->bytes += p.bytes;
    log->utf8 += utf8;
  }
}

// The report `which` kept in a block of its own, from the parts that join
// to it, each given back once copied; std::bad_alloc when no block can be had.
void keep_report(zanto_outcome& o, int which, std::vector<std::string> parts) {
  HeapBytes& block = o.reports[which - ZANTO_TEXT_REPORT];
  size_t size = 1;  // and the NUL
  for (const std::string& part : parts) size += part.size();
  if (!block.reserve(size)) throw std::bad_alloc();
  // Within the room reserved: the appends take no more.
  for (std::string& part : parts) {
    block.append(part.data(), part.size());
    std::string().swap(part);
  }
  block.append("", 1);
}

// The reports asked for, of the converted song. Memory that runs out while
// they are made leaves the song as it is and those reports absent.
void make_reports(zanto_outcome& o, const uint8_t* song, size_t size, int reports, const Request& request,
                  int timebase, int input_timebase) {
  if (!(reports & (ZANTO_REPORT_TEXT | ZANTO_REPORT_JSON | ZANTO_REPORT_NOTES))) return;
  try {
    const std::span<const uint8_t> input(song, size), output(o.song.data, o.song.size);
    // A mended conversion names what it mended: the changes of the unmended one.
    SongComparison unmended;
    if (request.mend) unmended = comparison_unmended(request, input);
    const SongComparison* from = request.mend ? &unmended : nullptr;
    // One comparison for every report: the note list, if asked for, written
    // in parts as each track is compared.
    std::vector<std::string> notes;
    ReportOut out;
    out.give = [&notes](const std::string& piece) { notes.push_back(piece); };
    const SongComparison comparison =
        reports & ZANTO_REPORT_NOTES ? compare_writing_notes(out, input, output, timebase, input_timebase, from)
                                     : compare_songs(input, output, timebase, input_timebase);
    if (reports & ZANTO_REPORT_NOTES) keep_report(o, ZANTO_TEXT_REPORT_NOTES, std::move(notes));
    if (reports & ZANTO_REPORT_TEXT) keep_report(o, ZANTO_TEXT_REPORT, {report_text(comparison, from)});
    if (reports & ZANTO_REPORT_JSON) keep_report(o, ZANTO_TEXT_REPORT_JSON, {report_json(comparison, from)});
  } catch (const std::bad_alloc&) {
    // The reports not yet made stay absent.
  }
}

// The song as a Standard MIDI File, as `zanto --midi [-tN] [-rn]` writes it
// (timebase 0: as it is); no control file can be looked at from here, so
// those the header names are named in the file as missing.
void export_midi(zanto_outcome& o, const uint8_t* song, size_t size, const zanto_settings& s, Log* log) {
  Job job;
  MidiOptions options;
  options.name = s.name;
  options.timebase = s.timebase;
  options.keep_repeats = s.keep_repeats != 0;
  options.mend = s.mend != 0;
  std::string smf;
  // Bytes more than a song has are refused from their size alone, unread.
  const int own = size <= MAX_SONG_BYTES ? song_timebase(song, size) : 48;
  o.numbers[ZANTO_NUMBER_INPUT_TIMEBASE] = own;
  o.numbers[ZANTO_NUMBER_OUTPUT_TIMEBASE] = s.timebase != 0 ? s.timebase : own;
  if (midi_of_song(song, size, options, nullptr, job, smf) != 0) {
    tell(o, job.failure, log);
    return;
  }
  if (!o.song.append(smf.data(), smf.size())) throw std::bad_alloc();
}

void run(zanto_outcome& o, const uint8_t* song, size_t size, const zanto_settings* given) {
  Job top;  // the banner, and the library's own refusals, in the log
  zanto_settings s;
  const char* what = "";
  Failure refused;
  Timebase asked;
  const int settings_code = read_settings(given, s, what);
  top.log.keep = s.want_log != 0;
  print_banner(top);

  const bool midi = settings_code == ZANTO_OK && s.output == ZANTO_OUTPUT_MIDI;
  Request request;
  request.timebase = s.timebase == 0 && !midi ? 96 : s.timebase;
  request.keep_repeats = s.keep_repeats != 0;
  request.mend = s.mend != 0;
  request.keep_log = s.want_log != 0;
  name_song(request, s.name, settings_code == ZANTO_OK ? s.kind : 0);
  o.numbers[ZANTO_NUMBER_INPUT_TIMEBASE] = 48;
  o.numbers[ZANTO_NUMBER_TRACKS] = request.r36 ? 36 : 18;
  if (settings_code != ZANTO_OK) {
    refused = {settings_code == ZANTO_UNSUPPORTED ? msg::lib_unsupported : msg::lib_bad_argument, what};
  } else if (!(midi && request.timebase == 0) && !timebase_of_ticks(request.timebase, asked)) {
    refused = {msg::lib_bad_timebase, request.input, s.timebase};
  } else if (!song) {
    refused = {msg::lib_bad_argument, "song (NULL)"};
  }
  Log* log = s.want_log ? &top.log : nullptr;
  if (refused.message != msg::none) {
    o.numbers[ZANTO_NUMBER_OUTPUT_TIMEBASE] = refused.message == msg::lib_bad_timebase ? 0 : request.timebase;
    tell(o, refused, log);
  } else if (midi) {
    export_midi(o, song, size, s, log);
  } else {
    request.song = SongBytes{song, size, SongBytes::Problem::none};
    Conversion done = convert(request);
    o.numbers[ZANTO_NUMBER_INPUT_TIMEBASE] = done.input_timebase;
    o.numbers[ZANTO_NUMBER_OUTPUT_TIMEBASE] = done.output_timebase;
    if (log) {
      log->bytes += done.log.bytes;
      log->utf8 += done.log.utf8;
    }
    if (converted(done)) {
      o.song = std::move(done.song);
      make_reports(o, song, size, s.reports, request, done.output_timebase, done.input_timebase);
    } else {
      done.song.clear();
      // Searched once this conversion's memory is given back.
      find_largest_fitting(done.failure, request);
      tell(o, done.failure, log);
    }
  }
  if (log) {
    set_text(o, ZANTO_TEXT_LOG, std::move(log->bytes));
    set_text(o, ZANTO_TEXT_LOG_UTF8, std::move(log->utf8));
  }
}

// The texts of an outcome that says only that memory ran out.
constexpr char no_memory_japanese[] =
    "\xe3\x83\xa1\xe3\x83\xa2\xe3\x83\xaa\xe3\x81\x8c\xe8\xb6\xb3\xe3\x82\x8a\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93";
constexpr char no_memory_english[] = "Not enough memory.";

zanto_outcome* out_of_memory() {
  auto* o = new (std::nothrow) zanto_outcome;
  if (o) o->code = ZANTO_NO_MEMORY;
  return o;
}

// A copy of `text` the caller frees with zanto_free; nullptr without memory.
char* c_text(const char* text, size_t size) {
  if (!text) return nullptr;
  auto* p = static_cast<char*>(std::malloc(size + 1));
  if (p) {
    std::memcpy(p, text, size);
    p[size] = '\0';
  }
  return p;
}
char* c_text(const char* text) { return text ? c_text(text, std::strlen(text)) : nullptr; }

// The texts one after the other in one the caller frees with zanto_free;
// nullptr without memory. Takes nothing but its own block, so that it serves
// where memory ran out.
char* c_joined(std::initializer_list<const char*> parts) {
  size_t size = 0;
  for (const char* part : parts) size += std::strlen(part);
  auto* p = static_cast<char*>(std::malloc(size + 1));
  if (!p) return nullptr;
  char* end = p;
  for (const char* part : parts) {
    const size_t n = std::strlen(part);
    std::memcpy(end, part, n);
    end += n;
  }
  *end = '\0';
  return p;
}

// A result that says only that memory ran out, made without allocating more
// than its texts.
void out_of_memory(zanto_result* result) {
  zanto_result_free(result);
  result->status = 1;
  result->input_timebase = 48;
  result->message = c_joined({no_memory_japanese, "\n", no_memory_english});
  result->message_en = c_text(no_memory_english);
  result->log = c_text(message_row(msg::no_memory).japanese);
  result->log_size = result->log ? std::strlen(result->log) : 0;
  result->log_utf8 = c_joined({"\n", no_memory_japanese, "\n"});
}

}  // namespace
}  // namespace zanto

extern "C" {

zanto_outcome* zanto_run(const unsigned char* song, size_t size, const zanto_settings* settings) {
  auto* o = new (std::nothrow) zanto_outcome;
  if (!o) return nullptr;
  try {
    zanto::run(*o, song, size, settings);
    return o;
  } catch (...) {
    delete o;
    return zanto::out_of_memory();
  }
}

int zanto_outcome_code(const zanto_outcome* outcome) { return outcome ? outcome->code : ZANTO_NO_MEMORY; }

const unsigned char* zanto_outcome_data(const zanto_outcome* outcome, size_t* size) {
  const bool has = outcome && outcome->code == ZANTO_OK && outcome->song.data;
  if (size) *size = has ? outcome->song.size : 0;
  return has ? outcome->song.data : nullptr;
}

const char* zanto_outcome_text(const zanto_outcome* outcome, int which) {
  if (which < 0 || which >= zanto_outcome::TEXTS) return nullptr;
  if (!outcome || (outcome->code == ZANTO_NO_MEMORY && !outcome->has[ZANTO_TEXT_MESSAGE])) {
    if (which == ZANTO_TEXT_MESSAGE) return zanto::no_memory_japanese;
    if (which == ZANTO_TEXT_ENGLISH) return zanto::no_memory_english;
    return nullptr;
  }
  if (which >= ZANTO_TEXT_REPORT) {
    return reinterpret_cast<const char*>(outcome->reports[which - ZANTO_TEXT_REPORT].data);
  }
  return outcome->has[which] ? outcome->texts[which].c_str() : nullptr;
}

long zanto_outcome_number(const zanto_outcome* outcome, int which) {
  if (!outcome || which < 0 || which > ZANTO_NUMBER_TRACKS) return 0;
  return outcome->numbers[which];
}

void zanto_outcome_free(zanto_outcome* outcome) { delete outcome; }

const char* zanto_error_name(int code) {
  return code >= 0 && code < static_cast<int>(std::size(zanto::codes)) ? zanto::codes[code].name : nullptr;
}

const char* zanto_error_english(int code) {
  return code >= 0 && code < static_cast<int>(std::size(zanto::codes)) ? zanto::codes[code].english : nullptr;
}

size_t zanto_timebases(int* out, size_t capacity) {
  const size_t count = std::size(zanto::TARGET_TIMEBASES);
  for (size_t i = 0; out && i < count && i < capacity; ++i) out[i] = zanto::TARGET_TIMEBASES[i];
  return count;
}

unsigned zanto_version_number(void) { return ZANTO_VERSION_NUMBER; }

int zanto_convert_ex(const unsigned char* song, size_t size, const zanto_options* options, zanto_result* result) {
  if (!result) return 1;
  std::memset(result, 0, sizeof *result);
  zanto_options given{};
  if (options) given = *options;
  zanto_settings settings{};
  settings.size = sizeof settings;
  settings.timebase = given.timebase;
  settings.keep_repeats = given.keep_repeats;
  settings.name = given.name;
  settings.reports = given.reports;
  settings.want_log = 1;
  zanto_outcome* o = zanto_run(song, size, &settings);
  const int code = zanto_outcome_code(o);
  result->status = code == ZANTO_OK ? 0 : 1;
  if (code == ZANTO_NO_MEMORY && !zanto_outcome_text(o, ZANTO_TEXT_LOG)) {
    zanto_outcome_free(o);
    zanto::out_of_memory(result);
    return result->status;
  }
  const char* log = zanto_outcome_text(o, ZANTO_TEXT_LOG);
  result->log_size = o->texts[ZANTO_TEXT_LOG].size();
  result->log = zanto::c_text(log, result->log_size);
  result->log_utf8 = zanto::c_text(zanto_outcome_text(o, ZANTO_TEXT_LOG_UTF8));
  result->input_timebase = static_cast<int>(zanto_outcome_number(o, ZANTO_NUMBER_INPUT_TIMEBASE));
  result->output_timebase = static_cast<int>(zanto_outcome_number(o, ZANTO_NUMBER_OUTPUT_TIMEBASE));
  bool complete = result->log && result->log_utf8;
  if (code == ZANTO_OK) {
    result->song_size = o->song.size;
    result->song = o->song.release();
    // Handed over, not copied: a report of every note is megabytes.
    result->report_text = reinterpret_cast<char*>(o->reports[ZANTO_TEXT_REPORT - ZANTO_TEXT_REPORT].release());
    result->report_json = reinterpret_cast<char*>(o->reports[ZANTO_TEXT_REPORT_JSON - ZANTO_TEXT_REPORT].release());
    result->report_notes = reinterpret_cast<char*>(o->reports[ZANTO_TEXT_REPORT_NOTES - ZANTO_TEXT_REPORT].release());
  } else {
    result->message =
        zanto::c_joined({zanto_outcome_text(o, ZANTO_TEXT_MESSAGE), "\n", zanto_outcome_text(o, ZANTO_TEXT_ENGLISH)});
    result->message_en = zanto::c_text(zanto_outcome_text(o, ZANTO_TEXT_ENGLISH));
    complete = complete && result->message && result->message_en;
  }
  zanto_outcome_free(o);
  if (!complete) zanto::out_of_memory(result);
  return result->status;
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
  // Clearing makes a second call harmless, as free accepts NULL.
  std::memset(result, 0, sizeof *result);
}

int zanto_convert(const unsigned char* song, size_t size, const char* name, int timebase, int keep_repeats,
                  unsigned char** out, size_t* out_size, char** message) {
  // Set before the argument check, so that the outputs that were given hold defined values even
  // when another one is NULL.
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
  // The caller owns these two buffers now; left in place, they would be freed by the next call
  // while the caller still holds them. The logs and message_en are released there.
  result.song = nullptr;
  result.message = nullptr;
  zanto_result_free(&result);
  return status;
}

void zanto_free(void* p) { std::free(p); }

const char* zanto_version(void) { return zanto::VERSION_TEXT; }

}  // extern "C"

// The WebAssembly build: the C API of zanto.h, exported to JavaScript
// (web/zanto_api.js). The module writes zanto_settings in the module's memory
// at fixed offsets; these checks keep them in step.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "api/midi.h"
#include "common/messages.h"
#include "zanto.h"

static_assert(sizeof(void*) == 4 && sizeof(size_t) == 4 && sizeof(int) == 4, "the offsets are those of wasm32");

static_assert(offsetof(zanto_settings, size) == 0);
static_assert(offsetof(zanto_settings, timebase) == 4);
static_assert(offsetof(zanto_settings, keep_repeats) == 8);
static_assert(offsetof(zanto_settings, mend) == 12);
static_assert(offsetof(zanto_settings, kind) == 16);
static_assert(offsetof(zanto_settings, name) == 20);
static_assert(offsetof(zanto_settings, reports) == 24);
static_assert(offsetof(zanto_settings, want_log) == 28);
static_assert(offsetof(zanto_settings, output) == 32);
static_assert(sizeof(zanto_settings) == 36);
static_assert(ZANTO_TEXT_MESSAGE == 0 && ZANTO_TEXT_ENGLISH == 1 && ZANTO_TEXT_FIX == 2 && ZANTO_TEXT_LOG == 3 &&
              ZANTO_TEXT_LOG_UTF8 == 4 && ZANTO_TEXT_REPORT == 5 && ZANTO_TEXT_REPORT_JSON == 6 &&
              ZANTO_TEXT_REPORT_NOTES == 7);
static_assert(ZANTO_NUMBER_INPUT_TIMEBASE == 0 && ZANTO_NUMBER_OUTPUT_TIMEBASE == 1 && ZANTO_NUMBER_TRACK == 2 &&
              ZANTO_NUMBER_LARGEST_FITTING == 3 && ZANTO_NUMBER_TRACKS == 4);

// The song as a Standard MIDI File, for the module's toMidi: the file, or the
// failure's message (UTF-8, as a terminal shows it) and its English, each
// malloc'd for the caller to free. 0, or 1 when the song was not exported.

namespace {

char* copied(const std::string& s) {
  char* p = static_cast<char*>(std::malloc(s.size() + 1));
  if (p) std::memcpy(p, s.c_str(), s.size() + 1);
  return p;
}

}  // namespace

extern "C" int zanto_web_midi(const unsigned char* song, size_t size, int timebase, int keep_repeats, const char* name,
                              unsigned char** data, size_t* data_size, char** message, char** message_en) {
  *data = nullptr;
  *data_size = 0;
  *message = *message_en = nullptr;
  try {
    zanto::Job job;
    zanto::MidiOptions options;
    options.name = name;
    options.timebase = timebase;
    options.keep_repeats = keep_repeats != 0;
    std::string smf;
    if (zanto::midi_of_song(song, size, options, nullptr, job, smf) != 0) {
      *message = copied(zanto::console_utf8(zanto::failure_pieces(job.failure)));
      *message_en = copied(zanto::failure_english(job.failure));
      return 1;
    }
    *data = static_cast<unsigned char*>(std::malloc(smf.size()));
    if (!*data) return 1;
    std::memcpy(*data, smf.data(), smf.size());
    *data_size = smf.size();
    return 0;
  } catch (const std::bad_alloc&) {
    return 1;
  }
}

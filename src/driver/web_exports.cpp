// The WebAssembly build: the C API of zanto.h, exported to JavaScript
// (web/zanto_api.js). The module reads and writes the structs of the API in
// the module's memory at fixed offsets; these checks keep them in step.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "api/midi.h"
#include "zanto.h"

static_assert(sizeof(void*) == 4 && sizeof(size_t) == 4 && sizeof(int) == 4, "the offsets are those of wasm32");

static_assert(offsetof(zanto_options, name) == 0);
static_assert(offsetof(zanto_options, timebase) == 4);
static_assert(offsetof(zanto_options, keep_repeats) == 8);
static_assert(offsetof(zanto_options, reports) == 12);
static_assert(sizeof(zanto_options) == 16);

static_assert(offsetof(zanto_result, status) == 0);
static_assert(offsetof(zanto_result, song) == 4);
static_assert(offsetof(zanto_result, song_size) == 8);
static_assert(offsetof(zanto_result, log) == 12);
static_assert(offsetof(zanto_result, log_size) == 16);
static_assert(offsetof(zanto_result, log_utf8) == 20);
static_assert(offsetof(zanto_result, message) == 24);
static_assert(offsetof(zanto_result, message_en) == 28);
static_assert(offsetof(zanto_result, input_timebase) == 32);
static_assert(offsetof(zanto_result, output_timebase) == 36);
static_assert(offsetof(zanto_result, report_text) == 40);
static_assert(offsetof(zanto_result, report_json) == 44);
static_assert(offsetof(zanto_result, report_notes) == 48);
static_assert(sizeof(zanto_result) == 52);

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
    job.log.to_console = false;
    zanto::MidiOptions options;
    options.name = name;
    options.timebase = timebase;
    options.keep_repeats = keep_repeats != 0;
    std::string smf;
    if (zanto::midi_of_song(song, size, options, nullptr, job, smf) != 0) {
      *message = copied(job.failure.utf8);
      *message_en = copied(job.failure.english);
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

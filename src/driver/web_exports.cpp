// The WebAssembly build: the C API of zanto.h, exported to JavaScript
// (web/zanto_api.js). The module reads and writes the structs of the API in
// the module's memory at fixed offsets; these checks keep them in step.
#include <cstddef>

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

#include "api/result.h"

// zanto_convert_ex as --mend converts: what the page's "sound as before"
// calls until the library's own settings carry it.
extern "C" int zanto_web_convert_mended(const unsigned char* song, size_t size, const zanto_options* options,
                                        zanto_result* result) {
  return zanto::convert_to_result(song, size, options, true, result);
}

// The WebAssembly build: the C API of zanto.h, exported to JavaScript
// (web/zanto_api.js). The module writes zanto_settings in the module's memory
// at fixed offsets; these checks keep them in step.
#include <cstddef>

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

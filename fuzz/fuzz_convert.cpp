// Fuzz target: one whole conversion, through the library's C API, of the
// input taken as a song file. The first byte picks the options: its low four
// bits modulo 12 the timebase (0 none, else one of the eleven), its top bit
// -rn, bit 6 whether the song is named .R36 instead of .RCP, bit 5 whether
// the JSON report with every note is made too. Every run checks what the
// result must hold and, after a success, the form of the converted song.
//
//   cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DZANTO_FUZZ=ON -DZANTO_TESTS=OFF
//   cmake --build build-fuzz --target zanto_fuzz
//   build-fuzz/zanto_fuzz -dict=fuzz/zanto.dict -max_total_time=1800 -rss_limit_mb=256 -malloc_limit_mb=64 NEW_DIR fuzz/corpus
//
// With those limits an input whose conversion and report take more memory
// than a song of its size should is found as well; scripts/test.sh runs the
// corpus alone so (-runs=0).
//
// libFuzzer writes what it finds into the first directory; fuzz/corpus holds
// the seeds (fuzz/make_corpus.py) and every input that once failed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "song/song_format.h"
#include "zanto.h"

namespace {

const int timebases[] = {0, 60, 96, 120, 144, 192, 240, 288, 336, 384, 432, 480};

void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "fuzz_convert: %s %s\n", what, detail.c_str());
  std::abort();
}

// What every converted song must be, whatever its input: the song header,
// then tracks that each hold their own size in their length field, open with
// the timebase comment, carry no step above 192 on a note or command, and
// end with their end-of-track event, with nothing after the last one.
void check_output(const std::vector<uint8_t>& song, int timebase) {
  char text[24];
  std::snprintf(text, sizeof text, "TIMEBASE %03d        ", timebase);
  if (song.size() < 1414) fail("output shorter than its header", std::to_string(song.size()));
  size_t pos = 1414;
  int track = 0;
  while (pos < song.size()) {
    ++track;
    size_t start = pos;
    if (pos + 44 + 44 > song.size()) fail("output track cut short:", std::to_string(track));
    pos += 44;
    for (int k = 0; k < 10; ++k, pos += 4) {
      const uint8_t want[4] = {static_cast<uint8_t>(k == 0 ? 0xF6 : 0xF7), 0, static_cast<uint8_t>(text[2 * k]),
                               static_cast<uint8_t>(text[2 * k + 1])};
      if (std::memcmp(&song[pos], want, 4) != 0) fail("no timebase comment at the start of track", std::to_string(track));
    }
    for (;; pos += 4) {
      if (pos + 4 > song.size()) fail("output track without its end:", std::to_string(track));
      uint8_t code = song[pos];
      if (code == 0xFE) break;
      if (!zanto::takes_no_time(code) && song[pos + 1] > 192) fail("step above 192 in track", std::to_string(track));
    }
    pos += 4;
    size_t length = song[start] | (song[start + 1] << 8);
    if (length != pos - start) fail("length field differs from the size of track", std::to_string(track));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t pick = data[0];
  const int timebase = timebases[(pick & 0x0F) % 12];
  zanto_options options{(pick & 0x40) ? "in.R36" : "in.RCP", timebase, (pick & 0x80) ? 1 : 0,
                        (pick & 0x20) ? ZANTO_REPORT_NOTES : 0};
  zanto_result result;
  int status = zanto_convert_ex(data + 1, size - 1, &options, &result);

  if (status != result.status) fail("returned status differs from the result's:", std::to_string(status));
  if (status != 0 && status != 1) fail("status neither 0 nor 1:", std::to_string(status));
  if (!result.log || !result.log_utf8) fail("no log", "");
  if (status == 0) {
    if (result.message || result.message_en) fail("success with a message:", result.message ? result.message : "");
    if (!result.song) fail("success without a song", "");
    if ((pick & 0x20) && !result.report_notes) fail("no report asked for", "");
    check_output(std::vector<uint8_t>(result.song, result.song + result.song_size), timebase == 0 ? 96 : timebase);
  } else {
    if (!result.message || !result.message_en) fail("failure without a message", "");
    if (result.song || result.report_notes) fail("failure with a song or a report", "");
  }
  zanto_result_free(&result);
  return 0;
}

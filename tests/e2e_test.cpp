// Whole runs of the built program without options: the console transcript,
// the song it writes, and the work directory it leaves.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/passes.h"
#include "support/run.h"
#include "support/songs.h"

namespace {

using zt::BAR;
using zt::Bytes;
using zt::END;
using zt::Event;
using zt::REPEAT_START;
using zt::repeat_end;
using zt::same_measure;

// Without options all four passes print the same line of track tags, so one line built for the
// track count serves each of them.
std::string transcript(int tracks, const std::string& output) {
  const std::string line = zt::progress_tags(1, tracks);
  return zt::banner() + "\npass1\n" + line + "\npass2\n" + line + "\npass3\n" + line + "\n" + "pass4\n" + line +
         "\n\nNOW MAKING FILE " + output + "\n" + "\nConvert end\n";
}

// A converted track: the input's header with its length and ST+ rewritten,
// the comment, the events.
Bytes converted(const std::vector<Event>& events, uint8_t st_plus) {
  // The stored length covers the 44-byte header and four bytes for each event, the ten of the
  // comment included: a track holding only END comes to 44 + 4 * 11 = 88.
  std::vector<Event> all = zt::timebase_comment(96);
  all.insert(all.end(), events.begin(), events.end());
  return zt::track(all, st_plus, static_cast<uint16_t>(44 + 4 * all.size()));
}

// The input's song header with the timebase 96 in bytes 448 and 487.
Bytes header_at_96(uint8_t track_count_byte) {
  Bytes h = zt::song_header(track_count_byte);
  // The timebase is split, low byte here and high byte at 487; 96 is 0x60, so the high byte is
  // zero.
  h[448] = 0x60;
  h[487] = 0x00;
  return h;
}

// Holds copies of what the run left, because both directories are local to convert(). An empty
// output means the expected file was not there.
struct Conversion {
  zt::RunResult result;
  Bytes output;
  std::vector<std::string> song_dir;
  std::vector<std::string> tmp_dir;
};

// Both names reach the program without an extension, so it has to find the input's and give the
// output the same one. output_file only says where to look afterwards. The input name is cut at
// its first dot.
Conversion convert(const std::string& input_file, const Bytes& input, const std::string& output_file) {
  zt::TempDir songs, tmp;
  zt::write_file(songs / input_file, input);
  Conversion run;
  run.result = zt::run_binary({input_file.substr(0, input_file.find('.')), "OUT"}, tmp.path, songs.path);
  if (zt::file_exists(songs / output_file)) run.output = zt::read_file(songs / output_file);
  run.song_dir = songs.files();
  run.tmp_dir = tmp.files();
  return run;
}

// The input counts 48 ticks where the output counts 96, so the second set doubles step and gate
// and keeps the first and last bytes: 24 and 20 become 48 and 40.
const Event X = {0x3C, 24, 20, 100};
const Event Y = {0x3E, 24, 30, 90};
const Event Z = {0x40, 12, 6, 80};
const Event X2 = {0x3C, 48, 40, 100};
const Event Y2 = {0x3E, 48, 60, 90};
const Event Z2 = {0x40, 24, 12, 80};

TEST(EndToEnd, EighteenTracks) {
  // The stored length 0xBEEF of the first track is wrong on purpose of the case: the converted
  // track must carry its real length.
  std::vector<Bytes> tracks = zt::empty_tracks(18);
  // A same-measure event in an open measure and a repeat of count 3.
  tracks[0] = zt::track({X, BAR, Y, same_measure(0), REPEAT_START, Z, repeat_end(3), END}, 4, 0xBEEF);
  // A note and a command longer than one event can carry, an exclusive event
  // and a comment with their continuations.
  tracks[1] = zt::track({{0x30, 100, 50, 64},
                         {0xE7, 120, 0x12, 0x34},
                         {0x98, 30, 0x41, 0x10},
                         {0xF7, 0x7F, 0x42, 0x12},
                         {0xF7, 0x00, 0x40, 0x00},
                         {0xF6, 0x00, 'h', 'i'},
                         {0xF7, 0x00, '!', ' '},
                         END});
  // Nested repeats.
  const Event a = {0x24, 6, 3, 1}, b = {0x26, 6, 3, 2}, c = {0x28, 6, 3, 3};
  // The ST+ of 255 doubles to 510, which wraps to 254 in its byte; read as signed, -1 becomes -2.
  tracks[2] = zt::track({REPEAT_START, a, REPEAT_START, b, repeat_end(2), c, repeat_end(2), END}, 255);
  // A note of no time, and an end event whose data bytes are carried.
  tracks[3] = zt::track({{0x45, 0, 0, 0}, {0xFE, 0x11, 0x22, 0x33}});
  Bytes input = zt::song(tracks);
  // Bytes after the last track must not stop the run, and none of them may appear in the output.
  const Bytes trailing = {'n', 'o', 't', ' ', 'r', 'e', 'a', 'd'};
  input.insert(input.end(), trailing.begin(), trailing.end());

  const Event a2 = {0x24, 12, 6, 1}, b2 = {0x26, 12, 6, 2}, c2 = {0x28, 12, 6, 3};
  // In the first track the same-measure event closes the open measure with a bar before measure 0
  // is copied. In the second, the step of 100 doubles to 200 and splits into 192 + 8, with the
  // whole gate on the first piece; the command's 240 becomes 192 plus a filler event of 48.
  // Continuations and the end event's data bytes are not scaled.
  std::vector<Bytes> want_tracks = {
      converted({X2, BAR, Y2, BAR, X2, BAR, Z2, Z2, Z2, END}, 8),
      converted({{0x30, 192, 100, 64},
                 {0x30, 8, 0, 64},
                 {0xE7, 192, 0x12, 0x34},
                 {0x00, 48, 0, 0},
                 {0x98, 60, 0x41, 0x10},
                 {0xF7, 0x7F, 0x42, 0x12},
                 {0xF7, 0x00, 0x40, 0x00},
                 {0xF6, 0x00, 'h', 'i'},
                 {0xF7, 0x00, '!', ' '},
                 END},
                0),
      converted({a2, b2, b2, c2, a2, b2, b2, c2, END}, 254),
      converted({{0x45, 0, 0, 0}, {0xFE, 0x11, 0x22, 0x33}}, 0),
  };
  for (int t = 5; t <= 18; ++t) want_tracks.push_back(converted({END}, 0));
  Bytes want = header_at_96(0x12);
  for (const Bytes& t : want_tracks) want.insert(want.end(), t.begin(), t.end());

  Conversion run = convert("SONG.RCP", input, "OUT.RCP");
  EXPECT_EQ(run.result.status, 0);
  EXPECT_EQ(run.result.out, transcript(18, "OUT.RCP"));
  EXPECT_EQ(run.result.err, "");
  EXPECT_EQ(zt::hex(run.output), zt::hex(want));
  EXPECT_EQ(run.song_dir, (std::vector<std::string>{"OUT.RCP", "SONG.RCP"}));
  EXPECT_EQ(run.tmp_dir, std::vector<std::string>{});
}

// The events sit in tracks 19 and 36, the first beyond an 18-track song and the last of this one,
// so a run that stopped early would show.
TEST(EndToEnd, ThirtySixTracks) {
  std::vector<Bytes> tracks = zt::empty_tracks(36);
  tracks[18] = zt::track({X, BAR, same_measure(0), REPEAT_START, Y, repeat_end(2), END}, 3);
  tracks[35] = zt::track({Z, END});
  std::vector<Bytes> want_tracks;
  for (int t = 1; t <= 36; ++t) want_tracks.push_back(converted({END}, 0));
  // Here the same-measure event follows a bar directly, so no extra bar is put before the copy,
  // unlike in the 18-track song.
  want_tracks[18] = converted({X2, BAR, X2, BAR, Y2, Y2, END}, 6);
  want_tracks[35] = converted({Z2, END}, 0);
  Bytes want = header_at_96(0x24);
  for (const Bytes& t : want_tracks) want.insert(want.end(), t.begin(), t.end());

  Conversion run = convert("BIG.R36", zt::song(tracks, 0x24), "OUT.R36");
  EXPECT_EQ(run.result.status, 0);
  EXPECT_EQ(run.result.out, transcript(36, "OUT.R36"));
  EXPECT_EQ(run.result.err, "");
  EXPECT_EQ(zt::hex(run.output), zt::hex(want));
  EXPECT_EQ(run.song_dir, (std::vector<std::string>{"BIG.R36", "OUT.R36"}));
  EXPECT_EQ(run.tmp_dir, std::vector<std::string>{});
}

// The demo song in examples/ converts as the README shows.
TEST(EndToEnd, DemoSong) {
  // The demo is found relative to this source file, so the path the compiler recorded must contain
  // a slash and still resolve when the test runs.
  const std::string here = __FILE__;
  const Bytes demo = zt::read_file(here.substr(0, here.rfind('/')) + "/../examples/DEMO.RCP");
  Conversion run = convert("DEMO.RCP", demo, "OUT.RCP");
  EXPECT_EQ(run.result.status, 0);
  EXPECT_EQ(run.result.out, transcript(18, "OUT.RCP"));
  EXPECT_EQ(run.result.err, "");
  std::vector<Bytes> tracks = zt::split_tracks(run.output);
  ASSERT_EQ(tracks.size(), 18u);
  const Bytes comment = zt::events_bytes(zt::timebase_comment(96));
  // Only the comment is compared, bytes 44 to 83 of each track; the converted events themselves
  // are not checked here.
  for (const Bytes& t : tracks) EXPECT_EQ(Bytes(t.begin() + 44, t.begin() + 84), comment);
  EXPECT_EQ(run.tmp_dir, std::vector<std::string>{});
}

}  // namespace

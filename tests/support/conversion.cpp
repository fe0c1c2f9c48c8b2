/*
 * Runs whole songs through the program and checks the result against tables of events.
 * expect_conversion builds a song from the table's input tracks, convert runs it in temporary
 * directories and splits the output into tracks, and show turns both event lists into text to
 * compare. A failed run reaches the caller as a status, with output and tracks empty if no file
 * was made.
 */
#include "support/conversion.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace zt {

Conversion convert(const Bytes& song_bytes, const std::vector<std::string>& options) {
  TempDir dir, tmp;
  write_file(dir / "SONG.RCP", song_bytes);
  std::vector<std::string> args = options;
  args.push_back(dir / "SONG");
  args.push_back(dir / "OUT");
  Conversion c;
  c.run = run_in_process(args, tmp.path);
  if (file_exists(dir / "OUT.RCP")) {
    c.output = read_file(dir / "OUT.RCP");
    c.tracks = split_tracks(c.output);
  }
  c.tmp_left = tmp.files();
  c.dir_left = dir.files();
  return c;
}

std::string show(const std::vector<Event>& events) {
  std::string text;
  char line[32];
  for (const Event& e : events) {
    std::snprintf(line, sizeof line, "%02X %3d %3d %02X\n", e[0], e[1], e[2], e[3]);
    text += line;
  }
  return text;
}

void expect_conversion(const ConversionCase& c) {
  SCOPED_TRACE(c.name);
  std::vector<Bytes> tracks;
  for (const TrackCase& t : c.tracks) tracks.push_back(track(t.in, t.st_in));
  std::vector<std::string> options{"-rn"};
  if (!c.timebase.empty()) options.push_back(c.timebase);
  Conversion got = convert(song(tracks), options);
  ASSERT_EQ(got.run.status, 0) << got.run.err;
  EXPECT_EQ(got.run.err, "");
  EXPECT_TRUE(got.tmp_left.empty());
  // Stops here on a wrong track count, since the loop indexes got.tracks by the table's size.
  ASSERT_EQ(got.tracks.size(), c.tracks.size());
  for (size_t k = 0; k < c.tracks.size(); ++k) {
    SCOPED_TRACE("track " + std::to_string(k + 1));
    const Bytes& t = got.tracks[k];
    EXPECT_EQ(show(converted_events(t)), show(c.tracks[k].out));
    ASSERT_GE(t.size(), 44u);
    EXPECT_EQ(t[6], c.tracks[k].st_out);
    // Three expected events give 84 + 12 = 96, stored low byte first as 0x60, 0x00.
    size_t length = 84 + 4 * c.tracks[k].out.size();
    EXPECT_EQ(t[0] | t[1] << 8, static_cast<int>(length));
  }
}

}  // namespace zt

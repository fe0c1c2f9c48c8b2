#include "music/music.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/messages.h"
#include "support/passes.h"
#include "support/songs.h"

namespace {

using zt::Bytes;
using zt::END;
using zt::Event;
using zt::REPEAT_START;
using zt::repeat_end;
using zt::same_measure;

const Event X = {0x3C, 10, 5, 100};
const Event Y = {0x3E, 10, 5, 100};
const Event BAR = zt::BAR;

Bytes one_track_song(const std::vector<Event>& events) {
  Bytes h = zt::song_header();
  h[0x1C1] = 120;
  h[0x1C5] = 0;
  Bytes t = zt::track(events);
  t[4] = 0;  // channel 1
  t[5] = 0;  // no key offset
  t[7] = 0;  // playing
  return zt::concat({h, t});
}

// The note-on keys of track 1, in the order they sound.
std::string keys(const zanto::Music& m) {
  std::string s;
  for (const zanto::MidiMessage& msg : m.tracks[0].messages) {
    if (static_cast<uint8_t>(msg.bytes[0]) == 0x90) s += msg.bytes[1] == 0x3C ? 'X' : 'Y';
  }
  return s;
}

struct StructureCase {
  const char* name;
  std::vector<Event> events;
  const char* played;  // the notes in order; nullptr: refused as too many events
};

// Same-measure references and repeats as the conversion plays them out, and
// its bound on what a track may grow to.
TEST(SongMusic, StructureIsPlayedOutUnderTheConversionsBounds) {
  const std::vector<Event> bomb = {REPEAT_START, REPEAT_START, REPEAT_START, X, repeat_end(255), repeat_end(255),
                                   repeat_end(255), END};
  std::vector<Event> chain = {X, BAR};
  for (int m = 0; m < 40; ++m) chain.push_back(same_measure(m));  // each names the one before
  chain.push_back(END);
  const std::string chain_played(41, 'X');
  const StructureCase cases[] = {
      {"reference copies the measure it names", {X, BAR, Y, BAR, same_measure(0), same_measure(1), END}, "XYXY"},
      {"reference inside an open measure closes it first", {X, BAR, Y, same_measure(0), END}, "XYX"},
      {"own number: an empty measure, no loop", {X, same_measure(1), Y, END}, "XY"},
      {"number past the current measure names the first", {X, BAR, same_measure(900), END}, "XX"},
      {"a chain of references resolves to real events", chain, chain_played.c_str()},
      {"count 0 plays twice, unmatched end ignored", {REPEAT_START, X, repeat_end(0), repeat_end(3), Y, END}, "XXY"},
      {"nested repeats multiply", {REPEAT_START, X, REPEAT_START, Y, repeat_end(2), repeat_end(2), END}, "XYYXYY"},
      {"a repeat bomb is refused", bomb, nullptr},
  };
  for (const StructureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string want = c.played ? c.played : "";
    Bytes s = one_track_song(c.events);
    zanto::Job job;
    job.input = "SONG.RCP";
    zanto::Music m;
    int status = zanto::song_music(job, s.data(), s.size(), m);
    if (!c.played) {
      EXPECT_EQ(status, -1);
      EXPECT_EQ(job.failure.message, zanto::msg::too_many_events);
      EXPECT_EQ(job.failure.number, 1);
      continue;
    }
    ASSERT_EQ(status, 0);
    EXPECT_EQ(keys(m), want);
  }
}

TEST(SongMusic, TrackCutShortIsRefusedAsTheConversionRefusesIt) {
  Bytes s = one_track_song({X, Y, END});
  s.resize(s.size() - 6);  // the end event and half of Y gone
  zanto::Job job;
  zanto::Music m;
  EXPECT_EQ(zanto::song_music(job, s.data(), s.size(), m), -1);
  EXPECT_EQ(job.failure.message, zanto::msg::input_read_failure_sts);
  EXPECT_EQ(job.failure.number, 2);
}

// Variable-length numbers and chunk lengths of the file: a delta of 2^21
// ticks takes four bytes, an exclusive's length counts its bytes after F0.
TEST(SongMusic, FileEncodesDeltasAndLengths) {
  zanto::Music m;
  m.timebase = 480;
  m.tracks.resize(1);
  m.tracks[0].messages = {{0, std::string("\xF0\x41\x10\xF7", 4)}, {1 << 21, std::string("\x90\x3C\x64", 3)}};
  m.tracks[0].end = 1 << 21;
  const std::string f = zanto::smf_bytes(m);
  ASSERT_EQ(f.substr(0, 14), std::string("MThd\0\0\0\x06\0\x01\0\x02\x01\xE0", 14));
  const size_t second = f.find("MTrk", 14 + 8);
  ASSERT_NE(second, std::string::npos);
  const std::string track = f.substr(second + 8);
  EXPECT_EQ(track, std::string("\x00\xF0\x03\x41\x10\xF7" "\x81\x80\x80\x00\x90\x3C\x64" "\x00\xFF\x2F\x00", 17));
  EXPECT_EQ(f.substr(second + 4, 4), std::string("\0\0\0\x11", 4));
}

}  // namespace

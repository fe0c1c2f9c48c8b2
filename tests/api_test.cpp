// The library's C API against the command line: the same song's bytes, the
// same console text and the same status, for the fuzz corpus and generated
// songs at every timebase, with and without -rn; many threads at once; and
// its bad inputs.
#include <gtest/gtest.h>

#include <climits>
#include <dirent.h>
#include <string>
#include <thread>
#include <vector>

#include "api/conversion.h"
#include "platform/shift_jis.h"
#include "timeline/player.h"
#include "support/run.h"
#include "support/song_gen.h"
#include "support/songs.h"
#include "zanto.h"

namespace {

using zt::Bytes;
using zt::Event;

struct Outcome {
  int status = -1;
  Bytes song;
  std::string log;      // both streams, as a pipe gets them
  std::string log_utf8;
  std::string err;      // the command line: standard error; the library: the message's first line
};

// `zanto [options] NAME NAME` in this process, NAME the song in a directory of its own.
Outcome command_line(const Bytes& song, const std::string& ext, int timebase, bool rn, std::string& name) {
  static zt::TempDir dir;  // one per test process: the name is part of the text compared
  zt::TempDir tmp;
  name = dir / ("SONG" + ext);
  zt::write_file(name, song);
  std::vector<std::string> args;
  if (timebase != 0) args.push_back("-t" + std::to_string(timebase));
  if (rn) args.push_back("-rn");
  args.push_back(name);
  args.push_back(name);
  zt::RunResult r = zt::run_in_process(args, tmp.path);
  Outcome o;
  o.status = r.status;
  o.log = r.both;
  o.log_utf8 = zanto::shift_jis_to_utf8(r.both);
  o.err = r.err;
  if (r.status == 0) o.song = zt::read_file(name);
  std::remove(name.c_str());
  return o;
}

Outcome library(const Bytes& song, const char* name, int timebase, bool rn) {
  zanto_options options{name, timebase, rn ? 1 : 0, 0};
  zanto_result result;
  Outcome o;
  o.status = zanto_convert_ex(song.data(), song.size(), &options, &result);
  EXPECT_EQ(o.status, result.status);
  if (result.song) o.song.assign(result.song, result.song + result.song_size);
  o.log.assign(result.log, result.log_size);
  o.log_utf8 = result.log_utf8;
  if (result.message) {
    std::string message = result.message;
    o.err = message.substr(0, message.find('\n'));
    EXPECT_NE(result.message_en, nullptr);
    EXPECT_EQ(message.substr(message.find('\n') + 1), result.message_en);
  } else {
    EXPECT_EQ(result.message_en, nullptr);
  }
  zanto_result_free(&result);
  return o;
}

// The command line's message as the library gives it: UTF-8, without the
// newlines around it.
std::string as_message(const std::string& err) {
  std::string utf8 = zanto::shift_jis_to_utf8(err);
  size_t first = utf8.find_first_not_of('\n');
  return first == std::string::npos ? "" : utf8.substr(first, utf8.find_last_not_of('\n') - first + 1);
}

// Answers the status both gave.
int expect_same(const Bytes& song, const std::string& ext, int timebase, bool rn, const std::string& what) {
  std::string name;
  Outcome cli = command_line(song, ext, timebase, rn, name);
  Outcome lib = library(song, name.c_str(), timebase, rn);
  const std::string row = what + " -t" + std::to_string(timebase) + (rn ? " -rn" : "");
  EXPECT_EQ(lib.status, cli.status) << row;
  EXPECT_EQ(lib.log, cli.log) << row;
  EXPECT_EQ(lib.log_utf8, cli.log_utf8) << row;
  EXPECT_TRUE(lib.song == cli.song) << row;
  EXPECT_EQ(lib.err, as_message(cli.err)) << row;
  return cli.status;
}

const int TIMEBASES[] = {0, 60, 96, 120, 144, 192, 240, 288, 336, 384, 432, 480};

std::vector<std::string> corpus_files() {
  std::vector<std::string> names;
  const std::string dir = std::string(ZANTO_SOURCE_DIR) + "/fuzz/corpus/";
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      if (e->d_name[0] != '.') names.push_back(dir + e->d_name);
    }
    ::closedir(d);
  }
  return names;
}

// Each corpus input is the fuzz target's: a byte of options (bit 6: named
// .R36), then the song.
TEST(Api, EqualsTheCommandLineOnTheFuzzCorpus) {
  const std::vector<std::string> files = corpus_files();
  ASSERT_GE(files.size(), 20u);
  int converted = 0, refused = 0;
  for (const std::string& file : files) {
    const Bytes input = zt::read_file(file);
    if (input.empty()) continue;
    const Bytes song(input.begin() + 1, input.end());
    const std::string ext = (input[0] & 0x40) ? ".R36" : ".RCP";
    for (int tb : TIMEBASES) {
      for (bool rn : {false, true}) (expect_same(song, ext, tb, rn, file) == 0 ? converted : refused)++;
    }
  }
  // Both kinds are there: songs that convert and songs refused with a message.
  EXPECT_GT(converted, 100);
  EXPECT_GT(refused, 20);
}

TEST(Api, EqualsTheCommandLineOnGeneratedSongs) {
  struct Case {
    uint32_t seed;
    int tracks;
    int events;
  } cases[] = {{1, 18, 300}, {2, 36, 200}, {3, 18, 2000}};
  for (const Case& c : cases) {
    zt::SongGenOptions options;
    options.seed = c.seed;
    options.tracks = c.tracks;
    options.events_per_track = c.events;
    const Bytes song = zt::generate_song(options);
    const std::string ext = c.tracks == 36 ? ".R36" : ".RCP";
    for (int tb : TIMEBASES) {
      for (bool rn : {false, true}) {
        EXPECT_EQ(expect_same(song, ext, tb, rn, "seed " + std::to_string(c.seed)), 0);
      }
    }
  }
}

// Eight threads convert eight different songs at once, again and again;
// every result is the one a single thread gets.
TEST(Api, EightThreadsAtOnceGiveTheSingleThreadedResults) {
  constexpr int SONGS = 8, ROUNDS = 4;
  std::vector<Bytes> songs;
  std::vector<Outcome> alone;
  for (int i = 0; i < SONGS; ++i) {
    zt::SongGenOptions options;
    options.seed = 100 + static_cast<uint32_t>(i);
    options.tracks = i % 2 ? 36 : 18;
    options.events_per_track = 400;
    songs.push_back(zt::generate_song(options));
    alone.push_back(library(songs.back(), i % 2 ? "T.R36" : "T.RCP", TIMEBASES[1 + i], i % 3 == 0));
    ASSERT_EQ(alone.back().status, 0) << alone.back().err;
  }
  std::vector<std::vector<Outcome>> together(SONGS, std::vector<Outcome>(ROUNDS));
  std::vector<std::thread> threads;
  for (int i = 0; i < SONGS; ++i) {
    threads.emplace_back([&, i] {
      for (int round = 0; round < ROUNDS; ++round) {
        together[i][round] = library(songs[i], i % 2 ? "T.R36" : "T.RCP", TIMEBASES[1 + i], i % 3 == 0);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < SONGS; ++i) {
    for (int round = 0; round < ROUNDS; ++round) {
      const Outcome& o = together[i][round];
      EXPECT_EQ(o.status, 0) << i;
      EXPECT_TRUE(o.song == alone[i].song) << "song " << i << " round " << round;
      EXPECT_EQ(o.log, alone[i].log) << i;
    }
  }
}

TEST(Api, BadInputsGetAStatusAndAMessage) {
  const Bytes song = zt::song({zt::track({{0x3C, 48, 40, 100}, zt::END})});
  const Bytes not_song(100, 'x');
  const std::string cannot_read = "ファイル SONG.RCP が読み込めません";
  const std::string bad_option = "オプションの指定が違います";
  // The largest buffer a song may be, and one byte more: a song of 18
  // tracks and bytes after them, which are not read.
  std::vector<Bytes> tracks = zt::empty_tracks(18);
  tracks[0] = zt::track({{0x3C, 48, 40, 100}, zt::END});
  Bytes at_cap = zt::song(tracks);
  at_cap.resize(zanto::MAX_SONG_BYTES, 0xEE);
  Bytes over_cap = at_cap;
  over_cap.push_back(0xEE);
  struct Case {
    const char* what;
    const unsigned char* data;
    size_t size;
    const char* name;
    int timebase;
    int status;
    std::string message;  // its first line
    std::string english;  // how the English begins ("": not checked)
  } cases[] = {
      {"a NULL song", nullptr, 100, "SONG.RCP", 0, 1, cannot_read, "No song given"},
      {"an empty buffer", song.data(), 0, "SONG.RCP", 0, 1, cannot_read,
       "Song file SONG.RCP is 0 bytes, shorter than the 28 bytes"},
      {"shorter than the signature", song.data(), 27, "SONG.RCP", 0, 1, cannot_read,
       "Song file SONG.RCP is 27 bytes, shorter than the 28 bytes"},
      {"a buffer of 16 MiB", at_cap.data(), at_cap.size(), "SONG.RCP", 0, 0, "", ""},
      {"a buffer of 16 MiB and a byte", over_cap.data(), over_cap.size(), "SONG.RCP", 0, 1, cannot_read,
       "Song file SONG.RCP is 16777217 bytes, more than the 16 MiB (16777216 bytes) a song may have."},
      {"no signature", not_song.data(), not_song.size(), "SONG.RCP", 0, 1, "ＲＣＭのデータファイルではありません",
       "SONG.RCP is not a song"},
      {"timebase 100", song.data(), song.size(), "SONG.RCP", 100, 1, bad_option, "Unknown option: -t100."},
      {"timebase 48", song.data(), song.size(), "SONG.RCP", 48, 1, bad_option, ""},
      {"timebase -96", song.data(), song.size(), "SONG.RCP", -96, 1, bad_option, ""},
      {"timebase INT_MAX", song.data(), song.size(), "SONG.RCP", INT_MAX, 1, bad_option, ""},
      {"timebase INT_MIN", song.data(), song.size(), "SONG.RCP", INT_MIN, 1, bad_option, ""},
      {"a NULL name: an .RCP song", song.data(), song.size(), nullptr, 0, 0, "", ""},
      {"a name in lower case", song.data(), song.size(), "dir/song.rcp", 480, 0, "", ""},
  };
  for (const Case& c : cases) {
    zanto_options options{c.name, c.timebase, 0, ZANTO_REPORT_TEXT};
    zanto_result result;
    EXPECT_EQ(zanto_convert_ex(c.data, c.size, &options, &result), c.status) << c.what;
    EXPECT_EQ(result.status, c.status) << c.what;
    ASSERT_NE(result.log, nullptr) << c.what;
    EXPECT_EQ(std::string(result.log, result.log_size).rfind(zt::banner(), 0), 0u) << c.what;
    if (c.status == 0) {
      EXPECT_NE(result.song, nullptr) << c.what;
      EXPECT_EQ(result.message, nullptr) << c.what;
      EXPECT_NE(result.report_text, nullptr) << c.what;
      EXPECT_EQ(result.output_timebase, c.timebase == 0 ? 96 : c.timebase) << c.what;
    } else {
      EXPECT_EQ(result.song, nullptr) << c.what;
      EXPECT_EQ(result.report_text, nullptr) << c.what;
      ASSERT_NE(result.message, nullptr) << c.what;
      std::string message = result.message;
      EXPECT_EQ(message.substr(0, message.find('\n')), c.message) << c.what;
      EXPECT_GT(std::string(result.message_en).size(), 5u) << c.what;
      EXPECT_EQ(std::string(result.message_en).rfind(c.english, 0), 0u) << c.what << ": " << result.message_en;
    }
    EXPECT_EQ(result.input_timebase, 48) << c.what;
    zanto_result_free(&result);
    EXPECT_EQ(result.log, nullptr) << c.what;
  }

  // NULL where the result goes.
  EXPECT_NE(zanto_convert_ex(song.data(), song.size(), nullptr, nullptr), 0);
  unsigned char* out = reinterpret_cast<unsigned char*>(1);
  size_t out_size = 7;
  char* message = nullptr;
  EXPECT_NE(zanto_convert(song.data(), song.size(), "S.RCP", 96, 0, nullptr, &out_size, &message), 0);
  EXPECT_NE(zanto_convert(song.data(), song.size(), "S.RCP", 96, 0, &out, &out_size, nullptr), 0);
  EXPECT_EQ(out, nullptr);
  // NULL options: the defaults.
  zanto_result result;
  EXPECT_EQ(zanto_convert_ex(song.data(), song.size(), nullptr, &result), 0);
  EXPECT_EQ(result.output_timebase, 96);
  zanto_result_free(&result);
}

// A song's track count is its header's, not its name's: a 36-track song
// given without a name (taken as .RCP) or named .RCP keeps tracks 19 to 36
// at the timebases that rewrite the count, and an 18-track song named .R36
// declares 18.
TEST(Api, TheTrackCountComesFromTheSongsBytes) {
  std::vector<Bytes> tracks36 = zt::empty_tracks(36);
  tracks36[0] = tracks36[29] = zt::track({{0x3C, 48, 40, 100}, zt::END});
  const Bytes of36 = zt::song(tracks36, 0x24);
  std::vector<Bytes> tracks18 = zt::empty_tracks(18);
  tracks18[0] = tracks36[0];
  const Bytes of18 = zt::song(tracks18, 0x12);
  struct Case {
    const Bytes* song;
    const char* name;
    size_t tracks;
  } cases[] = {{&of36, nullptr, 36}, {&of36, "S.RCP", 36}, {&of36, "S.R36", 36}, {&of18, "S.R36", 18},
               {&of18, nullptr, 18}};
  for (const Case& c : cases) {
    for (int timebase : {96, 240, 288, 336, 384, 432, 480}) {
      const std::string row = std::string(c.name ? c.name : "no name") + " -t" + std::to_string(timebase);
      zanto_options options{c.name, timebase, 0, 0};
      zanto_result result;
      ASSERT_EQ(zanto_convert_ex(c.song->data(), c.song->size(), &options, &result), 0) << row;
      const std::vector<uint8_t> out(result.song, result.song + result.song_size);
      zanto_result_free(&result);
      EXPECT_EQ(out[486], c.tracks == 36 ? 0x24 : 0x12) << row;
      // Read back as a reader reads it, by the count the header declares.
      const std::vector<std::vector<uint8_t>> read = zanto::song_tracks(out);
      ASSERT_EQ(read.size(), c.tracks) << row;
      for (size_t t : {size_t{0}, size_t{29}}) {
        if (t < read.size()) {
          EXPECT_EQ(zanto::track_timeline(read[t]).sounds.size(), 1u) << row << " track " << t + 1;
        }
      }
    }
  }
}

// A song's own timebase: the library converts from it, or refuses, as the
// command line does, and says which it read the song at.
TEST(Api, TheSongsOwnTimebase) {
  std::vector<Bytes> tracks = zt::empty_tracks(18);
  tracks[0] = zt::track({{60, 48, 40, 100}, {62, 24, 30, 90}, {64, 255, 250, 80}, zt::END});
  const Bytes at48 = zt::song(tracks);
  const auto declared = [&at48](int low, int high) {
    Bytes s = at48;
    s[448] = static_cast<uint8_t>(low);
    s[487] = static_cast<uint8_t>(high);
    return s;
  };
  struct Case {
    int low, high;
    int read_at;
  } cases[] = {{48, 0, 48}, {0, 0, 48}, {0xFF, 0xFF, 48}, {60, 0, 60}, {96, 0, 96}, {240, 0, 240}, {0xE0, 1, 480}};
  for (const Case& c : cases) {
    const Bytes song = declared(c.low, c.high);
    for (int timebase : TIMEBASES) {
      for (bool rn : {false, true}) expect_same(song, ".RCP", timebase, rn, "declared " + std::to_string(c.read_at));
      zanto_options options{"SONG.RCP", timebase, 0, 0};
      zanto_result result;
      zanto_convert_ex(song.data(), song.size(), &options, &result);
      EXPECT_EQ(result.input_timebase, c.read_at) << c.low + 256 * c.high << " -t" << timebase;
      zanto_result_free(&result);
    }
  }

  zanto_options options{"D96.RCP", 96, 0, 0};
  zanto_result result;
  const Bytes at96 = declared(96, 0);
  EXPECT_EQ(zanto_convert_ex(at96.data(), at96.size(), &options, &result), 1);
  EXPECT_EQ(std::string(result.message),
            "ファイル D96.RCP のタイムベースは 96 です 指定できるタイムベース: -t120 -t192 -t240 -t288 -t384 -t480\n"
            "D96.RCP is a song at timebase 96 (its header says so): from 96 it converts, at the same speed, only to "
            "-t120, -t192, -t240, -t288, -t384 or -t480. Nothing was written.");
  EXPECT_EQ(result.song, nullptr);
  EXPECT_EQ(result.input_timebase, 96);
  zanto_result_free(&result);
}

// The English meaning names the file and the fix: the largest timebase a
// song too large fits at, found by converting it, and the option given wrong.
TEST(Api, TheEnglishMeaningTellsTheFix) {
  // 4500 notes of step 255 in track 1: too large from 120 up.
  std::vector<Event> notes;
  for (int i = 0; i < 4500; ++i) notes.push_back({60, 255, 10, 80});
  notes.push_back(zt::END);
  std::vector<Bytes> tracks = zt::empty_tracks(18);
  tracks[0] = zt::track(notes);
  const Bytes song = zt::song(tracks);
  int largest = 0;
  for (int timebase : TIMEBASES) {
    zanto_options options{"LONG.RCP", timebase, 0, 0};
    zanto_result result{};
    if (timebase != 0 && zanto_convert_ex(song.data(), song.size(), &options, &result) == 0) largest = timebase;
    zanto_result_free(&result);
  }
  ASSERT_EQ(largest, 96);
  zanto_options options{"LONG.RCP", 480, 0, 0};
  zanto_result result;
  EXPECT_EQ(zanto_convert_ex(song.data(), song.size(), &options, &result), 1);
  EXPECT_STREQ(result.message_en,
               "Track 1 of LONG.RCP grows too large at this timebase: the largest timebase it fits at is 96 (-t96).");
  zanto_result_free(&result);

  options = {"SONG.RCP", 100, 0, 0};
  EXPECT_EQ(zanto_convert_ex(song.data(), song.size(), &options, &result), 1);
  EXPECT_EQ(std::string(result.message_en).rfind("Unknown option: -t100. Valid options: -t60 -t96", 0), 0u)
      << result.message_en;
  zanto_result_free(&result);

  const Bytes not_song(100, 'x');
  options = {"dir/TEXT.RCP", 96, 0, 0};
  EXPECT_EQ(zanto_convert_ex(not_song.data(), not_song.size(), &options, &result), 1);
  EXPECT_EQ(std::string(result.message_en).rfind("dir/TEXT.RCP is not a song of the sequencer", 0), 0u)
      << result.message_en;
  zanto_result_free(&result);
}

// The simple call gives the song of the richer one, or its message; the
// reports are those of the command line's --report forms.
TEST(Api, SimpleCallVersionAndReports) {
  const Bytes song = zt::song({zt::track({{0x3C, 48, 40, 100}, {0x40, 30, 200, 90}, zt::END})});
  unsigned char* out = nullptr;
  size_t out_size = 0;
  char* message = nullptr;
  ASSERT_EQ(zanto_convert(song.data(), song.size(), "S.RCP", 120, 0, &out, &out_size, &message), 0);
  EXPECT_EQ(message, nullptr);
  std::string name;
  Outcome cli = command_line(song, ".RCP", 120, false, name);
  EXPECT_TRUE(Bytes(out, out + out_size) == cli.song);
  zanto_free(out);
  ASSERT_NE(zanto_convert(song.data(), 20, "S.RCP", 120, 0, &out, &out_size, &message), 0);
  EXPECT_EQ(out, nullptr);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(std::string(message).substr(0, std::string(message).find('\n')), "ファイル S.RCP が読み込めません");
  zanto_free(message);

  EXPECT_EQ(std::string(zanto_version()).rfind("1.03\n", 0), 0u);
  zt::TempDir tmp;
  EXPECT_EQ(zt::run_in_process({"--version"}, tmp.path).out, "zanto " + std::string(zanto_version()) + "\n");

  // The reports equal the command line's, for a song at 48 and for one whose
  // header says 96 (the text then opens with the line that says so).
  Bytes at96 = song;
  at96[448] = 96;
  for (const Bytes& s : {song, at96}) {
    zanto_options options{"S.RCP", 120, 0, ZANTO_REPORT_TEXT | ZANTO_REPORT_JSON | ZANTO_REPORT_NOTES};
    zanto_result result;
    ASSERT_EQ(zanto_convert_ex(s.data(), s.size(), &options, &result), 0);
    zt::TempDir dir;
    zt::write_file(dir / "S.RCP", s);
    const struct {
      const char* option;
      const char* text;
    } forms[] = {{"--report", result.report_text}, {"--report=json", result.report_json},
                 {"--report=notes", result.report_notes}};
    for (const auto& form : forms) {
      zt::RunResult r = zt::run_in_process({form.option, "-t120", dir / "S"}, tmp.path);
      EXPECT_EQ(r.status, 0) << form.option;
      ASSERT_NE(form.text, nullptr) << form.option;
      EXPECT_EQ(r.out, form.text) << form.option << " at " << result.input_timebase;
    }
    zanto_result_free(&result);
  }
}

}  // namespace

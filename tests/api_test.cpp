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

#include "engine/engine.h"
#include "platform/fault.h"
#include "platform/shift_jis.h"
#include "timeline/player.h"
#include "support/phrases.h"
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

// Every bad input as one table: its code, its message (the Japanese line) and
// its English, and no song; the older call gives the same texts.
TEST(Api, BadInputsGetTheirCodeAndEnglish) {
  const Bytes song = zt::song({zt::track({{0x3C, 48, 40, 100}, zt::END})});
  const Bytes not_song(100, 'x');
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
    int zanto_settings::*field;  // the one field set, to `value`
    int value;
    const char* name;
    int code;
    std::string message;
    std::string english;
  } cases[] = {
      {"a NULL song", nullptr, 100, nullptr, 0, nullptr, ZANTO_BAD_ARGUMENT, "引数 song (NULL) が違います",
       "The argument song (NULL) is not one the library takes. See zanto.h for its values."},
      {"an empty buffer", song.data(), 0, nullptr, 0, nullptr, ZANTO_NOT_A_SONG, "ファイル SONG.RCP が読み込めません",
       "Song file SONG.RCP is 0 bytes, shorter than the 28 bytes a song starts with."},
      {"shorter than the signature", song.data(), 27, nullptr, 0, nullptr, ZANTO_NOT_A_SONG, "ファイル SONG.RCP が読み込めません",
       "Song file SONG.RCP is 27 bytes, shorter than the 28 bytes a song starts with."},
      {"an oversized buffer", song.data(), zanto::MAX_SONG_BYTES + 1, nullptr, 0, nullptr, ZANTO_TOO_BIG,
       "ファイル SONG.RCP が大きすぎます",
       "SONG.RCP is too large to be a song: 16777217 bytes, where the library takes at most 16 MiB."},
      // Exported as it is, refused as a conversion refuses it, and unread.
      {"an oversized buffer, as MIDI", song.data(), zanto::MAX_SONG_BYTES + 1, &zanto_settings::output,
       ZANTO_OUTPUT_MIDI, nullptr, ZANTO_TOO_BIG, "ファイル SONG.RCP が大きすぎます",
       "SONG.RCP is too large to be a song: 16777217 bytes, where the library takes at most 16 MiB."},
      {"shorter than the signature, as MIDI", song.data(), 27, &zanto_settings::output, ZANTO_OUTPUT_MIDI, nullptr,
       ZANTO_NOT_A_SONG, "ファイル SONG.RCP が読み込めません",
       "Song file SONG.RCP is 27 bytes, shorter than the 28 bytes a song starts with."},
      {"a buffer of 16 MiB", at_cap.data(), at_cap.size(), nullptr, 0, nullptr, ZANTO_OK, "", ""},
      {"a buffer of 16 MiB and a byte", over_cap.data(), over_cap.size(), nullptr, 0, nullptr, ZANTO_TOO_BIG,
       "ファイル SONG.RCP が大きすぎます",
       "SONG.RCP is too large to be a song: 16777217 bytes, where the library takes at most 16 MiB."},
      {"no signature", not_song.data(), not_song.size(), nullptr, 0, "dir/TEXT.RCP", ZANTO_NOT_A_SONG,
       "ＲＣＭのデータファイルではありません",
       "dir/TEXT.RCP is not a song of the sequencer: it does not start as every .RCP and .R36 song does."},
      {"timebase 100", song.data(), song.size(), &zanto_settings::timebase, 100, nullptr, ZANTO_BAD_TIMEBASE,
       "タイムベース 100 は指定できません 指定できるタイムベース: 60 96 120 144 192 240 288 336 384 432 480",
       "Timebase 100 is not one of 60, 96, 120, 144, 192, 240, 288, 336, 384, 432 or 480. Give one of them, or 0 for 96."},
      {"timebase 48", song.data(), song.size(), &zanto_settings::timebase, 48, nullptr, ZANTO_BAD_TIMEBASE, "",
       "Timebase 48 is not one of 60, 96, 120, 144, 192, 240, 288, 336, 384, 432 or 480. Give one of them, or 0 for 96."},
      {"timebase -96", song.data(), song.size(), &zanto_settings::timebase, -96, nullptr, ZANTO_BAD_TIMEBASE, "", ""},
      {"timebase INT_MAX", song.data(), song.size(), &zanto_settings::timebase, INT_MAX, nullptr, ZANTO_BAD_TIMEBASE, "", ""},
      {"timebase INT_MIN", song.data(), song.size(), &zanto_settings::timebase, INT_MIN, nullptr, ZANTO_BAD_TIMEBASE, "", ""},
      {"kind 20", song.data(), song.size(), &zanto_settings::kind, 20, nullptr, ZANTO_BAD_ARGUMENT, "引数 settings.kind が違います", ""},
      {"an unknown report", song.data(), song.size(), &zanto_settings::reports, 8, nullptr, ZANTO_BAD_ARGUMENT, "", ""},
      {"output 2", song.data(), song.size(), &zanto_settings::output, 2, nullptr, ZANTO_BAD_ARGUMENT, "", ""},
      {"mend", song.data(), song.size(), &zanto_settings::mend, 1, nullptr, ZANTO_OK, "", ""},
      {"a NULL name: an .RCP song", song.data(), song.size(), nullptr, 0, nullptr, ZANTO_OK, "", ""},
      {"a name in lower case", song.data(), song.size(), &zanto_settings::timebase, 480, "dir/song.rcp", ZANTO_OK, "", ""},
      {"kind 36 whatever the name", song.data(), song.size(), &zanto_settings::kind, 36, "X.RCP", ZANTO_OK, "", ""},
  };
  for (const Case& c : cases) {
    zanto_settings settings{};
    settings.size = sizeof settings;
    settings.name = c.name;
    settings.reports = c.code == ZANTO_OK ? ZANTO_REPORT_TEXT : 0;
    settings.want_log = 1;
    if (c.field) settings.*c.field = c.value;
    zanto_outcome* o = zanto_run(c.data, c.size, &settings);
    ASSERT_NE(o, nullptr) << c.what;
    EXPECT_EQ(zanto_outcome_code(o), c.code) << c.what << ": " << zanto_error_name(zanto_outcome_code(o));
    ASSERT_NE(zanto_outcome_text(o, ZANTO_TEXT_LOG), nullptr) << c.what;
    EXPECT_EQ(std::string(zanto_outcome_text(o, ZANTO_TEXT_LOG)).rfind(zt::banner(), 0), 0u) << c.what;
    size_t size = 7;
    if (c.code == ZANTO_OK) {
      EXPECT_NE(zanto_outcome_data(o, &size), nullptr) << c.what;
      EXPECT_GT(size, 0u) << c.what;
      EXPECT_EQ(zanto_outcome_text(o, ZANTO_TEXT_MESSAGE), nullptr) << c.what;
      EXPECT_EQ(zanto_outcome_text(o, ZANTO_TEXT_ENGLISH), nullptr) << c.what;
      EXPECT_NE(zanto_outcome_text(o, ZANTO_TEXT_REPORT), nullptr) << c.what;
      EXPECT_EQ(zanto_outcome_number(o, ZANTO_NUMBER_OUTPUT_TIMEBASE), settings.timebase == 0 ? 96 : settings.timebase);
      EXPECT_EQ(zanto_outcome_number(o, ZANTO_NUMBER_TRACKS), settings.kind == 36 ? 36 : 18) << c.what;
    } else {
      EXPECT_EQ(zanto_outcome_data(o, &size), nullptr) << c.what;
      EXPECT_EQ(size, 0u) << c.what;
      EXPECT_EQ(zanto_outcome_text(o, ZANTO_TEXT_REPORT), nullptr) << c.what;
      ASSERT_NE(zanto_outcome_text(o, ZANTO_TEXT_MESSAGE), nullptr) << c.what;
      ASSERT_NE(zanto_outcome_text(o, ZANTO_TEXT_ENGLISH), nullptr) << c.what;
      if (!c.message.empty()) {
        EXPECT_EQ(zanto_outcome_text(o, ZANTO_TEXT_MESSAGE), c.message) << c.what;
      }
      if (!c.english.empty()) {
        EXPECT_EQ(zanto_outcome_text(o, ZANTO_TEXT_ENGLISH), c.english) << c.what;
      }
      // The library never speaks of the command line's options.
      EXPECT_EQ(std::string(zanto_outcome_text(o, ZANTO_TEXT_ENGLISH)).find("option"), std::string::npos) << c.what;
    }
    EXPECT_EQ(zanto_outcome_number(o, ZANTO_NUMBER_INPUT_TIMEBASE), 48) << c.what;
    EXPECT_EQ(zanto_outcome_number(o, ZANTO_NUMBER_TRACK), 0) << c.what;

    // The older call, over the same door, gives the same texts.
    zanto_options options{settings.name, settings.timebase, 0, 0};
    zanto_result result;
    if (settings.kind == 0 && settings.mend == 0 && settings.output == 0 && settings.reports <= 1) {
      EXPECT_EQ(zanto_convert_ex(c.data, c.size, &options, &result), c.code == ZANTO_OK ? 0 : 1) << c.what;
      EXPECT_EQ(std::string(result.log, result.log_size), zanto_outcome_text(o, ZANTO_TEXT_LOG)) << c.what;
      if (c.code != ZANTO_OK) {
        EXPECT_EQ(std::string(result.message), std::string(zanto_outcome_text(o, ZANTO_TEXT_MESSAGE)) + "\n" +
                                                   zanto_outcome_text(o, ZANTO_TEXT_ENGLISH)) << c.what;
        EXPECT_STREQ(result.message_en, zanto_outcome_text(o, ZANTO_TEXT_ENGLISH)) << c.what;
      }
      zanto_result_free(&result);
    }
    zanto_outcome_free(o);
  }

  // No log unless asked for; NULL settings are the defaults.
  zanto_outcome* plain = zanto_run(song.data(), song.size(), nullptr);
  EXPECT_EQ(zanto_outcome_code(plain), ZANTO_OK);
  EXPECT_EQ(zanto_outcome_text(plain, ZANTO_TEXT_LOG), nullptr);
  EXPECT_EQ(zanto_outcome_number(plain, ZANTO_NUMBER_OUTPUT_TIMEBASE), 96);
  zanto_outcome_free(plain);
  EXPECT_EQ(zanto_outcome_code(nullptr), ZANTO_NO_MEMORY);
  zanto_outcome_free(nullptr);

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

// The settings as an older caller made them (a smaller struct) and as a newer
// one does (a larger struct): the fields past the end read as 0, and bytes
// past the known fields are taken only when they ask nothing.
// ZANTO_OUTPUT_MIDI gives the bytes `zanto --midi [-tN] [-rn]` writes (a
// song with a tempo change and a repeat, as it is and converted), and a
// song the export cannot read gets the conversion's code and no file.
TEST(Api, MidiOutputIsTheCommandLinesFile) {
  std::vector<Bytes> tracks = zt::empty_tracks(18);
  tracks[0] = zt::track({{0xF9, 0, 1, 0}, {0x3C, 23, 30, 100}, {0xE7, 0, 96, 0}, {0x40, 25, 30, 90}, {0xF8, 0, 3, 0},
                         {0xFD, 0, 0, 0}, zt::END});
  struct Case {
    int timebase;
    bool rn;
    int declared;  // the header's timebase (0: none)
    int read_at;   // the timebase the song is read at
  } cases[] = {{0, false, 0, 48}, {480, false, 0, 48}, {60, true, 0, 48},
               {0, false, 240, 240}, {0, false, 1000, 48}};  // past 960 it is no timebase
  for (const Case& c : cases) {
    Bytes song = zt::song(tracks);
    song[448] = static_cast<uint8_t>(c.declared & 0xFF);
    song[487] = static_cast<uint8_t>(c.declared >> 8);
    zt::TempDir dir;
    const std::string in = dir / "SONG.RCP", out = dir / "OUT.mid";
    zt::write_file(in, song);
    std::vector<std::string> args = {"--midi"};
    if (c.timebase) args.push_back("-t" + std::to_string(c.timebase));
    if (c.rn) args.push_back("-rn");
    args.push_back(in);
    args.push_back(out);
    ASSERT_EQ(zt::run_in_process(args, dir.path).status, 0) << c.timebase;
    const Bytes expected = zt::read_file(out);
    zanto_settings settings{};
    settings.size = sizeof settings;
    settings.output = ZANTO_OUTPUT_MIDI;
    settings.timebase = c.timebase;
    settings.keep_repeats = c.rn;
    settings.name = "SONG.RCP";
    zanto_outcome* o = zanto_run(song.data(), song.size(), &settings);
    ASSERT_EQ(zanto_outcome_code(o), ZANTO_OK) << c.timebase;
    size_t size = 0;
    const unsigned char* data = zanto_outcome_data(o, &size);
    EXPECT_EQ(Bytes(data, data + size), expected) << c.timebase;
    EXPECT_EQ(zanto_outcome_number(o, ZANTO_NUMBER_INPUT_TIMEBASE), c.read_at) << c.declared;
    EXPECT_EQ(zanto_outcome_number(o, ZANTO_NUMBER_OUTPUT_TIMEBASE), c.timebase ? c.timebase : c.read_at) << c.timebase;
    zanto_outcome_free(o);
  }
  const Bytes song = zt::song(tracks);
  const Bytes not_song(100, 'x');
  zanto_settings settings{};
  settings.size = sizeof settings;
  settings.output = ZANTO_OUTPUT_MIDI;
  for (int timebase : {0, 96}) {
    settings.timebase = timebase;
    zanto_outcome* o = zanto_run(not_song.data(), not_song.size(), &settings);
    EXPECT_EQ(zanto_outcome_code(o), ZANTO_NOT_A_SONG) << timebase;
    EXPECT_EQ(zanto_outcome_data(o, nullptr), nullptr) << timebase;
    EXPECT_NE(zanto_outcome_text(o, ZANTO_TEXT_ENGLISH), nullptr) << timebase;
    zanto_outcome_free(o);
  }
  settings.timebase = 100;
  zanto_outcome* o = zanto_run(song.data(), song.size(), &settings);
  EXPECT_EQ(zanto_outcome_code(o), ZANTO_BAD_TIMEBASE);
  zanto_outcome_free(o);
}

TEST(Api, SettingsOfOtherSizes) {
  const Bytes song = zt::song({zt::track({{0x3C, 48, 40, 100}, zt::END})});
  struct Newer {
    zanto_settings known;
    int later[4];
  };
  struct Case {
    const char* what;
    size_t size;
    int later;  // the first field past those known
    int code;
    long timebase;
  } cases[] = {
      {"the struct of this header", sizeof(zanto_settings), 0, ZANTO_OK, 480},
      {"an older struct of the timebase alone", offsetof(zanto_settings, timebase) + sizeof(int), 0, ZANTO_OK, 480},
      {"an older struct up to the name", offsetof(zanto_settings, name) + sizeof(const char*), 0, ZANTO_OK, 480},
      {"a newer struct asking nothing new", sizeof(Newer), 0, ZANTO_OK, 480},
      {"a newer struct asking for a later field", sizeof(Newer), 1, ZANTO_UNSUPPORTED, 0},
      {"no size", 0, 0, ZANTO_BAD_ARGUMENT, 0},
      {"the size alone", sizeof(size_t), 0, ZANTO_BAD_ARGUMENT, 0},
  };
  for (const Case& c : cases) {
    Newer s{};
    s.known.size = c.size;
    s.known.timebase = 480;
    s.known.want_log = 1;  // past the older structs: read as 0
    s.later[0] = c.later;
    zanto_outcome* o = zanto_run(song.data(), song.size(), &s.known);
    EXPECT_EQ(zanto_outcome_code(o), c.code) << c.what;
    if (c.code == ZANTO_OK) {
      EXPECT_EQ(zanto_outcome_number(o, ZANTO_NUMBER_OUTPUT_TIMEBASE), c.timebase) << c.what;
    }
    // Settings refused are not read further: no log.
    const bool logged = c.code == ZANTO_OK && c.size > offsetof(zanto_settings, want_log);
    EXPECT_EQ(zanto_outcome_text(o, ZANTO_TEXT_LOG) != nullptr, logged) << c.what;
    zanto_outcome_free(o);
  }
}

// The version, the codes and the timebases the library tells.
TEST(Api, VersionCodesAndTimebases) {
  EXPECT_EQ(zanto_version_number(), static_cast<unsigned>(ZANTO_VERSION_NUMBER));
  EXPECT_EQ(zanto_version_number(), static_cast<unsigned>(ZANTO_VERSION_MAJOR * 1000 + ZANTO_VERSION_MINOR));
  EXPECT_STREQ(zanto_error_name(ZANTO_OK), "ZANTO_OK");
  EXPECT_STREQ(zanto_error_name(ZANTO_NOT_A_SONG), "ZANTO_NOT_A_SONG");
  EXPECT_STREQ(zanto_error_name(ZANTO_CHANGING), "ZANTO_CHANGING");
  EXPECT_EQ(zanto_error_name(ZANTO_CHANGING + 1), nullptr);
  EXPECT_EQ(zanto_error_name(-1), nullptr);
  EXPECT_EQ(zanto_error_english(ZANTO_CHANGING + 1), nullptr);
  for (int code = ZANTO_OK; code <= ZANTO_CHANGING; ++code) {
    ASSERT_NE(zanto_error_english(code), nullptr) << code;
    EXPECT_GT(std::string(zanto_error_english(code)).size(), 5u) << zanto_error_name(code);
  }
  int timebases[16] = {};
  ASSERT_EQ(zanto_timebases(nullptr, 0), 11u);
  ASSERT_EQ(zanto_timebases(timebases, 3), 11u);
  EXPECT_EQ(timebases[2], 120);
  EXPECT_EQ(timebases[3], 0);  // past the capacity: not written
  zanto_timebases(timebases, 16);
  EXPECT_EQ(std::vector<int>(timebases, timebases + 11),
            (std::vector<int>{60, 96, 120, 144, 192, 240, 288, 336, 384, 432, 480}));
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
      const auto read = zanto::song_tracks(out);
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

  // The outcome names the track and the largest timebase that fits.
  zanto_settings settings{};
  settings.size = sizeof settings;
  settings.timebase = 480;
  settings.name = "LONG.RCP";
  zanto_outcome* o = zanto_run(song.data(), song.size(), &settings);
  EXPECT_EQ(zanto_outcome_code(o), ZANTO_TRACK_TOO_LARGE);
  EXPECT_EQ(zanto_outcome_number(o, ZANTO_NUMBER_TRACK), 1);
  EXPECT_EQ(zanto_outcome_number(o, ZANTO_NUMBER_LARGEST_FITTING), 96);
  EXPECT_STREQ(zanto_outcome_text(o, ZANTO_TEXT_FIX), "the largest timebase it fits at is 96 (-t96).");
  zanto_outcome_free(o);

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

// Memory that runs out while the reports are made leaves the song: ZANTO_OK
// with the song, each report whole or absent (NULL: those not yet made when
// it ran out), through both calls;
// memory that runs out in the conversion is ZANTO_NO_MEMORY without a song.
// Failing the allocations one after the other reaches each report's block.
TEST(Api, MemoryThatRunsOutForAReportLeavesTheSong) {
  const Bytes song = zt::song({zt::track(zt::hand_played(8)), zt::track(zt::hand_played(5))});
  constexpr int all = ZANTO_REPORT_TEXT | ZANTO_REPORT_JSON | ZANTO_REPORT_NOTES;
  struct Got {
    int code = -1;
    Bytes song;
    std::vector<std::string> reports;
    int absent = 0;
  };
  auto run = [&](bool older_call) {
    Got g;
    const char* texts[3] = {};
    zanto_outcome* o = nullptr;
    zanto_result result{};
    if (older_call) {
      zanto_options options{"S.RCP", 480, 0, all};
      g.code = zanto_convert_ex(song.data(), song.size(), &options, &result) == 0 ? ZANTO_OK : ZANTO_NO_MEMORY;
      if (result.song) g.song.assign(result.song, result.song + result.song_size);
      texts[0] = result.report_text, texts[1] = result.report_json, texts[2] = result.report_notes;
    } else {
      zanto_settings settings{};
      settings.size = sizeof settings;
      settings.timebase = 480;
      settings.reports = all;
      o = zanto_run(song.data(), song.size(), &settings);
      g.code = zanto_outcome_code(o);
      size_t size = 0;
      if (const unsigned char* data = zanto_outcome_data(o, &size)) g.song.assign(data, data + size);
      for (int k = 0; k < 3; ++k) texts[k] = zanto_outcome_text(o, ZANTO_TEXT_REPORT + k);
    }
    for (const char* text : texts) {
      g.reports.push_back(text ? text : "");
      g.absent += !text;
    }
    zanto_outcome_free(o);
    zanto_result_free(&result);
    return g;
  };
  for (bool older_call : {false, true}) {
    const Got whole = run(older_call);
    ASSERT_EQ(whole.code, ZANTO_OK);
    ASSERT_EQ(whole.absent, 0);
    int absent = 0;
    for (long n = 1;; ++n) {
      zanto::fault_arm(zanto::FAULT_ALLOC, n);
      const Got g = run(older_call);
      const bool fired = zanto::fault_fired();
      zanto::fault_disarm();
      if (!fired) {
        EXPECT_EQ(g.code, ZANTO_OK);
        break;
      }
      ASSERT_LT(n, 2000) << "allocations never ran out";
      if (g.code == ZANTO_NO_MEMORY) {
        EXPECT_TRUE(g.song.empty()) << n;
        continue;
      }
      ASSERT_EQ(g.code, ZANTO_OK) << n;
      EXPECT_TRUE(g.song == whole.song) << n;
      for (size_t k = 0; k < 3; ++k) {
        if (!g.reports[k].empty()) {
          EXPECT_EQ(g.reports[k], whole.reports[k]) << n << " report " << k;
        }
      }
      absent += g.absent > 0;
    }
    // The block of each of the three.
    EXPECT_EQ(absent, 3) << (older_call ? "zanto_convert_ex" : "zanto_run");
  }
}

}  // namespace

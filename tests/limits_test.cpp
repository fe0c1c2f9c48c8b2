// Songs past the limits of the original tool, and input that is not a song at
// all behind a valid signature.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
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
using zt::cat;
using zt::times;
using zt::REPEAT_START;
using zt::repeat_end;
using zt::same_measure;
using zt::sjis;

const Event NOTE = {0x3C, 2, 1, 100};
const Event NOTE_96 = {0x3C, 4, 2, 100};

// A song of `tracks` empty tracks with `events` as track `at` (1-based).
Bytes song_with(int at, const std::vector<Event>& events, int tracks = 18) {
  std::vector<Bytes> all = zt::empty_tracks(tracks);
  all[static_cast<size_t>(at - 1)] = zt::track(events);
  return zt::song(all, tracks == 36 ? 0x24 : 0x12);
}

std::string too_many(int track) { return sjis("\nトラック " + std::to_string(track) + " のイベントが多すぎます\n"); }
std::string too_large(int track) { return sjis("\nトラック " + std::to_string(track) + " のデータが大きすぎます\n"); }

// An in-process run on `song_bytes` as SONG.RCP with an OUT.RCP that already
// exists; the run's work directory must be empty afterwards.
struct LimitRun {
  zt::RunResult result;
  Bytes output;
  std::vector<std::string> tmp_files;
  bool output_untouched = false;
};

const Bytes OLD_OUTPUT = {'o', 'l', 'd'};

LimitRun run_song(const Bytes& song_bytes, const std::vector<std::string>& options = {}) {
  zt::TempDir songs, tmp;
  zt::write_file(songs / "SONG.RCP", song_bytes);
  zt::write_file(songs / "OUT.RCP", OLD_OUTPUT);
  std::vector<std::string> args = options;
  args.push_back(songs / "SONG");
  args.push_back(songs / "OUT");
  LimitRun run;
  run.result = zt::run_in_process(args, tmp.path);
  run.output = zt::read_file(songs / "OUT.RCP");
  run.output_untouched = run.output == OLD_OUTPUT;
  run.tmp_files = tmp.files();
  return run;
}

// Ten repeats of count 255 inside one another around one note: 255^10 notes
// if nothing stopped it.
std::vector<Event> repeat_bomb() { return cat({times(10, REPEAT_START), {NOTE}, times(10, repeat_end(255)), {END}}); }

TEST(Limits, NestedRepeatBombIsRefusedWithLittleWritten) {
  {
    zt::TempDir tmp;
    zt::ExpansionResult r = zt::run_expansion(song_with(1, repeat_bomb()), tmp);
    EXPECT_EQ(r.expand, -1);
    EXPECT_EQ(r.err, too_many(1));
    // The refused track is built in memory: nothing of it reaches its pass-3 work file.
    EXPECT_TRUE(r.tracks.at(0).empty());
  }
  LimitRun run = run_song(song_with(1, repeat_bomb()));
  EXPECT_EQ(run.result.status, 1);
  EXPECT_EQ(run.result.err, too_many(1));
  EXPECT_TRUE(run.output_untouched);
  EXPECT_EQ(run.tmp_files, std::vector<std::string>{});
}

struct SizeCase {
  const char* name;
  int track;
  std::vector<Event> events;
  std::vector<std::string> options;
  std::string err;
  const char* stops_in;  // the pass whose progress line ends the transcript
};

// A track is refused as soon as a pass knows it has more events than the
// conversion can hold (16383, its end included); a track that fits but whose
// converted form passes 65535 bytes is refused before anything is assembled.
TEST(Limits, TooManyEventsAndTooLargeTracks) {
  // One measure of 127 events (126 notes and its end), then copies of it.
  const std::vector<Event> measure = cat({times(126, NOTE), {BAR}});
  const std::vector<Event> copies = times(127, same_measure(0));
  // 255 x 64 = 16320 notes from two repeats.
  const std::vector<Event> repeats = {REPEAT_START, REPEAT_START, NOTE, repeat_end(255), repeat_end(64)};
  const SizeCase cases[] = {
      {"16384 events", 1, cat({times(16383, NOTE), {END}}), {}, too_many(1), "pass2"},
      {"16384 events, -rn", 1, cat({times(16383, NOTE), {END}}), {"-rn"}, too_many(1), "pass4"},
      // Longer than the block pass 1 copies a track through, in one run.
      {"30000 events", 1, cat({times(29999, NOTE), {END}}), {}, too_many(1), "pass2"},
      {"30000 events, -rn", 1, cat({times(29999, NOTE), {END}}), {"-rn"}, too_many(1), "pass4"},
      {"16383 events", 1, cat({times(16382, NOTE), {END}}), {}, too_large(1), "pass4"},
      {"16383 events, -rn", 1, cat({times(16382, NOTE), {END}}), {"-rn"}, too_large(1), "pass4"},
      {"16384 events once measures are copied", 2, cat({measure, copies, times(127, NOTE), {END}}), {}, too_many(2),
       "pass2"},
      {"16383 events once measures are copied", 2, cat({measure, copies, times(126, NOTE), {END}}), {}, too_large(2),
       "pass4"},
      {"16384 events once repeats are written", 3, cat({repeats, times(63, NOTE), {END}}), {}, too_many(3), "pass3"},
      {"16383 events once repeats are written", 3, cat({repeats, times(62, NOTE), {END}}), {}, too_large(3), "pass4"},
      {"a block of 8192 notes written twice", 1, cat({{REPEAT_START}, times(8192, NOTE), {repeat_end(2), END}}), {},
       too_many(1), "pass3"},
  };
  for (const SizeCase& c : cases) {
    LimitRun run = run_song(song_with(c.track, c.events), c.options);
    EXPECT_EQ(run.result.status, 1) << c.name;
    EXPECT_EQ(run.result.err, c.err) << c.name;
    // The transcript ends with the failing track's tag in the pass that knew.
    const std::string& out = run.result.out;
    std::string tail = std::string(c.stops_in) + "\n" + zt::progress_tags(1, c.track);
    EXPECT_EQ(out.substr(out.size() - std::min(out.size(), tail.size())), tail) << c.name;
    EXPECT_TRUE(run.output_untouched) << c.name;
    EXPECT_EQ(run.tmp_files, std::vector<std::string>{}) << c.name;
  }
}

// A note that tells its measure apart from every other: number, velocity.
Event measure_note(int k) { return {static_cast<uint8_t>(k & 0x7F), 1, 1, static_cast<uint8_t>(k >> 7)}; }
Event measure_note_96(int k) { return {static_cast<uint8_t>(k & 0x7F), 2, 2, static_cast<uint8_t>(k >> 7)}; }

struct MeasureCase {
  int measures;  // measures of one note and a measure end each
  int named;     // the measure the closing same-measure event names
};

// Same-measure events past the 999th measure boundary name the right measure,
// in the expanded track and, with -rn, in the offset of the converted one.
TEST(Limits, SameMeasureEventsPastAThousandMeasures) {
  const MeasureCase cases[] = {{1020, 1010}, {1100, 1023}, {1030, 0}};
  for (const MeasureCase& c : cases) {
    std::vector<Event> in, expanded, unexpanded;
    for (int k = 0; k < c.measures; ++k) {
      in.insert(in.end(), {measure_note(k), BAR});
      expanded.insert(expanded.end(), {measure_note_96(k), BAR});
    }
    unexpanded = expanded;
    in.insert(in.end(), {same_measure(c.named), END});
    expanded.insert(expanded.end(), {measure_note_96(c.named), BAR, END});
    // Measure m of the converted track starts 84 + 8m bytes into it.
    uint32_t target = 84 + 8 * static_cast<uint32_t>(c.named);
    unexpanded.push_back({0xFC, static_cast<uint8_t>(c.named & 0xFF),
                          static_cast<uint8_t>((target & 0xFC) | ((c.named >> 8) & 3)),
                          static_cast<uint8_t>(target >> 8)});
    unexpanded.push_back(END);

    for (bool rn : {false, true}) {
      LimitRun run = run_song(song_with(1, in), rn ? std::vector<std::string>{"-rn"} : std::vector<std::string>{});
      std::string row = std::to_string(c.measures) + " measures naming " + std::to_string(c.named) + (rn ? " -rn" : "");
      ASSERT_EQ(run.result.status, 0) << row << run.result.err;
      std::vector<Bytes> tracks = zt::split_tracks(run.output);
      ASSERT_EQ(tracks.size(), 18u) << row;
      EXPECT_EQ(zt::hex(zt::events_bytes(zt::converted_events(tracks[0]))),
                zt::hex(zt::events_bytes(rn ? unexpanded : expanded)))
          << row;
      EXPECT_EQ(run.tmp_files, std::vector<std::string>{}) << row;
    }
  }
}

// Repeats inside one another, twelve deep, each level opening with a marker
// note: level d writes (marker d, level d + 1) twice; the innermost holds X.
std::vector<Event> nested_markers(int depth, int d, bool converted) {
  const Event x = converted ? Event{0x50, 4, 2, 1} : Event{0x50, 2, 1, 1};
  if (d == depth) return {x};
  Event marker = {static_cast<uint8_t>(0x20 + d), static_cast<uint8_t>(converted ? 2 : 1),
                  static_cast<uint8_t>(converted ? 2 : 1), 2};
  std::vector<Event> once = cat({{marker}, nested_markers(depth, d + 1, converted)});
  return cat({once, once});
}

std::vector<Event> nested_input(int depth, int d) {
  if (d == depth) return {Event{0x50, 2, 1, 1}};
  Event marker = {static_cast<uint8_t>(0x20 + d), 1, 1, 2};
  return cat({{REPEAT_START, marker}, nested_input(depth, d + 1), {repeat_end(2)}});
}

struct RepeatCase {
  const char* name;
  std::vector<Event> in;
  std::vector<Event> want;  // converted events of track 1
};

TEST(Limits, DeepRepeatsAndLargeBlocks) {
  std::vector<Event> many_brackets;
  for (int k = 0; k < 200; ++k) many_brackets = cat({many_brackets, {REPEAT_START}, times(80, NOTE), {repeat_end(1)}});
  const RepeatCase cases[] = {
      // 16401 events read, but the 400 brackets are never written: it fits.
      {"16000 notes in 200 repeats of count 1", cat({many_brackets, {END}}), cat({times(16000, NOTE_96), {END}})},
      {"twelve deep", cat({nested_input(12, 0), {END}}), cat({nested_markers(12, 0, true), {END}})},
      {"a block of 8200 notes, count 1", cat({{REPEAT_START}, times(8200, NOTE), {repeat_end(1), END}}),
       cat({times(8200, NOTE_96), {END}})},
      {"a block of 8200 notes, count 0, inside a repeat of count 1",
       cat({{REPEAT_START, REPEAT_START}, times(8200, NOTE), {repeat_end(0), repeat_end(1), END}}),
       cat({times(8200, NOTE_96), {END}})},
  };
  for (const RepeatCase& c : cases) {
    LimitRun run = run_song(song_with(1, c.in));
    ASSERT_EQ(run.result.status, 0) << c.name << run.result.err;
    std::vector<Bytes> tracks = zt::split_tracks(run.output);
    ASSERT_EQ(tracks.size(), 18u) << c.name;
    EXPECT_EQ(zt::hex(zt::events_bytes(zt::converted_events(tracks[0]))), zt::hex(zt::events_bytes(c.want))) << c.name;
    EXPECT_EQ(run.tmp_files, std::vector<std::string>{}) << c.name;
  }
}

// ---- Hostile input -------------------------------------------------------

// Every text the program may end a failed run with; %s is a name, %d a number.
std::vector<std::string> program_messages() {
  const char* texts[] = {
      "\nオプションの指定が違います\n", "\nファイル %s がみつかりません\n", "\nファイル %s が読み込めません\n",
      "\nＲＣＭのデータファイルではありません\n", "\nメモリが足りません\n", "\nメモリが足りまん\n",
      "\nファイル %s オープンできません\n", "\nテンポラリファイルが作成できません\n",
      "\nファイル %s 読み込み異常\n", "\nファイル %s 読み込み異常 sts:%d\n", "\nテンポラリファイル削除エラー\n",
      "\nテンポラリファイルシークエラー\n", "\nテンポラリファイル書き込み異常\n", "\nファイル %s が作成できません\n",
      "\nテンポラリファイルオープンエラー\n", "\nテンポラリファイルが読み込みできません\n",
      "\nファイル %s オープンエラー\n", "\nファイル %s シークエラー\n", "\nタイムベース書き込みエラー\n",
      "\nトラック数書き込みエラー\n", "\nテンポラリファイルがありません\n", "\nテンポラリファイル読み込み異常\n",
      "\nテンポラリファイルが読み込めません\n", "\nファイル %s 読み込みエラー\n", "\nST+値書き込みエラー\n",
      "\nトラック %d のイベントが多すぎます\n", "\nトラック %d のデータが大きすぎます\n",
      // A failed track-length rewrite in pass 3 adds a second message.
      "\nテンポラリファイルシークエラー\n\nテンポラリファイルが作成できません\n",
      "\nテンポラリファイル書き込み異常\n\nテンポラリファイルが作成できません\n",
  };
  std::vector<std::string> all;
  for (const char* t : texts) all.push_back(sjis(t));
  return all;
}

// `text` is `pattern` with %s standing for a name on one line and %d for a
// decimal number.
bool matches(const std::string& pattern, const std::string& text) {
  if (pattern.empty()) return text.empty();
  if (pattern.compare(0, 2, "%s") == 0) {
    for (size_t k = 1; k <= text.size(); ++k) {
      if (text[k - 1] == '\n') break;
      if (matches(pattern.substr(2), text.substr(k))) return true;
    }
    return false;
  }
  if (pattern.compare(0, 2, "%d") == 0) {
    size_t k = !text.empty() && text[0] == '-' ? 1 : 0;
    size_t digits_from = k;
    while (k < text.size() && text[k] >= '0' && text[k] <= '9') ++k;
    return k > digits_from && matches(pattern.substr(2), text.substr(k));
  }
  return !text.empty() && text[0] == pattern[0] && matches(pattern.substr(1), text.substr(1));
}

bool is_program_message(const std::string& err) {
  for (const std::string& m : program_messages()) {
    if (matches(m, err)) return true;
  }
  return false;
}

// The signature, then `n` random bytes.
Bytes random_after_signature(uint32_t seed, size_t n) {
  std::mt19937 rng(seed);
  Bytes b = zt::song_header();
  b.resize(28);
  for (size_t i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(rng()));
  return b;
}

// A song of well-framed tracks whose events are drawn at random from the
// codes that the passes treat in their own ways, sometimes cut short.
Bytes random_song(uint32_t seed) {
  std::mt19937 rng(seed);
  auto pick = [&](uint32_t n) { return static_cast<uint8_t>(rng() % n); };
  const int track_count = pick(2) ? 18 : 36;
  std::vector<Bytes> tracks;
  for (int t = 0; t < track_count; ++t) {
    std::vector<Event> events;
    int n = pick(250);
    for (int i = 0; i < n; ++i) {
      switch (pick(11)) {
        case 0: events.push_back({pick(128), pick(255), pick(255), pick(128)}); break;
        case 1: events.push_back({pick(128), 0, pick(255), pick(128)}); break;
        case 2: events.push_back(BAR); break;
        case 3: events.push_back(same_measure(pick(4) ? pick(16) : static_cast<int>(rng() % 1024), pick(255), pick(255))); break;
        case 4: events.push_back(REPEAT_START); break;
        case 5: events.push_back(repeat_end(pick(16) ? pick(3) : pick(255))); break;
        case 6: events.insert(events.end(), {{0x98, pick(255), pick(255), pick(255)}, {0xF7, pick(255), 1, 2}}); break;
        case 7: events.push_back({0xF7, pick(255), pick(255), pick(255)}); break;
        case 8: events.push_back({0xF6, 0, 'a', 'b'}); break;
        case 9: events.push_back({0xF5, pick(255), pick(255), pick(255)}); break;
        default: events.push_back({static_cast<uint8_t>(0x80 + pick(0x70)), pick(255), pick(255), pick(255)}); break;
      }
    }
    events.push_back(END);
    tracks.push_back(zt::track(events, pick(255), static_cast<uint16_t>(rng())));
  }
  Bytes s = zt::song(tracks, track_count == 36 ? 0x24 : 0x12);
  if (pick(4) == 0) s.resize(1414 + rng() % (s.size() - 1414));
  return s;
}

struct HostileCase {
  std::string name;
  Bytes song;
  std::vector<std::string> options;
  int status;       // -1: 0 and 1 both fine
  std::string err;  // exact message expected; empty with status -1: any of the program's
};

TEST(Limits, HostileInputEndsCleanly) {
  const Event x = {0x3C, 10, 5, 100};
  Bytes truncated_exclusive = zt::song({zt::track({x, {0x98, 30, 1, 2}, {0xF7, 0, 3, 4}})});
  truncated_exclusive.insert(truncated_exclusive.end(), {0xF7, 0});
  const std::string cut_short = sjis("\nファイル SONG.RCP 読み込み異常 sts:2\n");

  std::vector<HostileCase> cases = {
      {"same-measure event naming its own measure", song_with(1, {x, BAR, same_measure(1), END}), {}, 0, ""},
      {"same-measure event naming itself in an open measure", song_with(1, {x, same_measure(1), END}), {}, 0, ""},
      {"same-measure event naming itself, -rn", song_with(1, {x, same_measure(1), END}), {"-rn"}, 0, ""},
      {"repeat end before any start", song_with(1, {repeat_end(5), x, END}), {}, 0, ""},
      {"repeat end before any start, -rn", song_with(1, {repeat_end(5), x, END}), {"-rn"}, 0, ""},
      {"truncated exclusive", truncated_exclusive, {}, 1, cut_short},
      {"truncated exclusive, -rn", truncated_exclusive, {"-rn"}, 1, cut_short},
  };
  const std::vector<std::string> option_sets[] = {{}, {"-rn"}, {"-t480"}, {"-t60"}, {"-t120", "-rn"}};
  for (uint32_t seed = 1; seed <= 5; ++seed) {
    for (size_t n : {2000u, 70000u}) {
      cases.push_back({"random bytes, seed " + std::to_string(seed) + ", " + std::to_string(n) + " bytes",
                       random_after_signature(seed, n), option_sets[seed % 5], -1, ""});
    }
  }
  for (uint32_t seed = 1; seed <= 15; ++seed) {
    cases.push_back({"random events, seed " + std::to_string(seed), random_song(seed), option_sets[seed % 5], -1, ""});
  }

  for (const HostileCase& c : cases) {
    zt::TempDir songs, tmp;
    zt::write_file(songs / "SONG.RCP", c.song);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"SONG", "OUT"});
    zt::RunResult r = zt::run_binary(args, tmp.path, songs.path);
    if (c.status >= 0) {
      EXPECT_EQ(r.status, c.status) << c.name;
    } else {
      EXPECT_TRUE(r.status == 0 || r.status == 1) << c.name << ": status " << r.status;
    }
    if (r.status == 0) {
      EXPECT_EQ(r.err, "") << c.name;
      EXPECT_EQ(r.out.substr(r.out.size() - std::min<size_t>(r.out.size(), 13)), "\nConvert end\n") << c.name;
    } else if (!c.err.empty()) {
      EXPECT_EQ(r.err, c.err) << c.name;
    } else {
      EXPECT_TRUE(is_program_message(r.err)) << c.name << ": " << zt::hex(Bytes(r.err.begin(), r.err.end()));
    }
    EXPECT_EQ(tmp.files(), std::vector<std::string>{}) << c.name;
    for (const std::string& f : songs.files()) {
      EXPECT_TRUE(f == "SONG.RCP" || f == "OUT.RCP" || f == "OUT.R36") << c.name << ": " << f;
    }
  }
}

}  // namespace

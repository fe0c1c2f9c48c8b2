/*
 * Pins down the texts a recorded failure turns into: its English, its fix alone and the fix for a
 * Japanese reader. One test goes through fail on a Job, to see which file name is filled in; the
 * others build a Failure by hand and pass it to the functions of messages.h. One of them walks the
 * whole enum, so a message added before count is checked without being listed here.
 */
#include "common/messages.h"

#include <gtest/gtest.h>

#include "common/speak.h"
#include "zanto.h"

namespace {

namespace msg = zanto::msg;

// The last field, largest, is left at 0, so a track grown too large gets the general advice to try
// a lower timebase.
std::string english(msg::Id message, const std::string& file, long number) {
  return zanto::failure_english(zanto::Failure{message, file, number, 0});
}

// The timebases a refusal lists must agree with timebase_ratio: from 96, 120 is x5/4, 240 is x5/2,
// and 192, 288, 384 and 480 are x2 to x5, while 144 (x1.5), 336 (x3.5) and 432 (x4.5) are left
// out. From 480 the smallest ratio already gives 600, which is no target, so that song has a
// message of its own.
TEST(English, EachMessageNamesItsFileTrackAndFix) {
  struct Case {
    msg::Id message;
    const char* file;
    // The track, the count a read returned or the timebase, as the message needs; 0 where its text
    // shows no number.
    long number;
    const char* want;
  } cases[] = {
      {msg::bad_option, "-t100", 0,
       "Unknown option: -t100. Valid options: -t60 -t96 -t120 -t144 -t192 -t240 -t288 -t336 -t384 -t432 -t480 "
       "(the new timebase) and -rn (keep same measures and repeats), each also in upper case. Run `zanto --help` "
       "for more."},
      {msg::not_found, "NONE.R36", 0, "Song file NONE.R36 not found."},
      {msg::not_rcm, "TEXT.RCP", 0,
       "TEXT.RCP is not a song of the sequencer: it does not start as every .RCP and .R36 song does."},
      {msg::tmp_cannot_create, "/ro/rcphdr.$$$", 0,
       "Work file /ro/rcphdr.$$$ could not be made there: its folder is the one TMP names, or the current folder "
       "where TMP is unset. Set TMP to a folder you may write to that has room (TMP=/var/tmp), or run zanto in such "
       "a folder."},
      {msg::input_read_failure_sts, "CUT.RCP", 300,
       "Song file CUT.RCP could not be read to its end (read returned 300): it may be damaged or cut short."},
      {msg::too_many_events, "BIG.RCP", 3,
       "Track 3 of BIG.RCP has too many events for the conversion. Converting with -rn (same measures and repeats "
       "kept, not expanded) keeps it smaller."},
      {msg::track_too_large, "BIG.R36", 36, "Track 36 of BIG.R36 grows too large at this timebase: try a lower timebase."},
      {msg::lib_bad_timebase, "", 100,
       "Timebase 100 is not one of 60, 96, 120, 144, 192, 240, 288, 336, 384, 432 or 480. Give one of them, or 0 "
       "for 96."},
      {msg::timebase_refused, "D96.RCP", 96,
       "D96.RCP is a song at timebase 96 (its header says so): from 96 it converts, at the same speed, only to "
       "-t120, -t192, -t240, -t288, -t384 or -t480. Nothing was written."},
      {msg::timebase_refused, "D240.RCP", 240,
       "D240.RCP is a song at timebase 240 (its header says so): from 240 it converts, at the same speed, only to "
       "-t480. Nothing was written."},
      {msg::timebase_refused_none, "D480.RCP", 480,
       "D480.RCP is a song at timebase 480 (its header says so): no timebase of the options is one it converts to "
       "at the same speed. Nothing was written."},
      {msg::timebase_write_error, "out/ソング.RCP", 0,
       "The timebase could not be written into output out/ソング.RCP."},
      {msg::lock_cannot_create, "SONG.RCP", 0,
       "SONG.RCP was not converted: the lock that keeps runs sharing a work directory apart could not be made, as "
       "no directory of yours alone was found for it. Set XDG_RUNTIME_DIR or HOME to a directory of your own, or "
       "set TMP to a private directory."},
      {msg::input_changed, "SAVED.RCP", 0,
       "Song file SAVED.RCP kept changing while it was read: another program is writing it. Wait until it is "
       "written, then run zanto again. Nothing was written."},
      {msg::song_changed, "", 0,
       "the file kept changing while it was read: wait until it is written, then run again"},
  };
  for (const Case& c : cases) EXPECT_EQ(english(c.message, c.file, c.number), c.want) << c.want;
}

// Every message of the table has its English and a code, naming the file;
// the Japanese names it where it has a %s.
TEST(English, EveryMessageHasItAndNamesTheFile) {
  for (int id = msg::none + 1; id < msg::count; ++id) {
    const auto m = static_cast<msg::Id>(id);
    // The name is plain ASCII without a percent sign, so the checks below can fail only for the
    // table's own words.
    const std::string text = english(m, "SONG.RCP", 7);
    const std::string japanese = zanto::message_row(m).japanese;
    if (japanese.find("%s") != std::string::npos) {
      EXPECT_NE(text.find("SONG.RCP"), std::string::npos) << text;
    }
    // A percent sign left over is a placeholder, such as %f or %n, that was not filled in.
    EXPECT_EQ(text.find('%'), std::string::npos) << text;
    // Read as unsigned char, since where char is signed a byte such as 0x82 would be negative and
    // pass as below 0x80.
    for (unsigned char ch : text) EXPECT_LT(ch, 0x80) << text;
    // A failure with the code of success would look like a finished conversion to the library's
    // caller.
    EXPECT_NE(zanto::message_row(m).code, ZANTO_OK) << text;
    EXPECT_NE(zanto_error_name(zanto::message_row(m).code), nullptr) << text;
  }
}

TEST(English, LargestTimebaseThatFitsAndTheFix) {
  zanto::Failure f{msg::track_too_large, "BIG.RCP", 2, 96};
  EXPECT_EQ(zanto::failure_english(f),
            "Track 2 of BIG.RCP grows too large at this timebase: the largest timebase it fits at is 96 (-t96).");
  EXPECT_EQ(zanto::failure_fix(f), "the largest timebase it fits at is 96 (-t96).");
  f.largest = 0;
  EXPECT_EQ(zanto::failure_english(f), "Track 2 of BIG.RCP grows too large at this timebase: try a lower timebase.");
  EXPECT_EQ(zanto::failure_fix(zanto::Failure{msg::not_rcm, "X.RCP", -1, 0}), "");
}

// A failure recorded without a file is about the song, or the output where
// the message concerns the output; it prints nothing.
TEST(English, WhichMessagesConcernTheOutput) {
  struct Case {
    msg::Id message;
    const char* about;
  } cases[] = {
      {msg::timebase_write_error, "OUT.RCP"},
      {msg::file_cannot_create, "OUT.RCP"},
      {msg::not_rcm, "IN.RCP"},
      {msg::tmp_cannot_create, "IN.RCP"},
      {msg::lock_cannot_create, "IN.RCP"},
  };
  for (const Case& c : cases) {
    // A new Job for each case, so no earlier failure or log text can satisfy the checks.
    zanto::Job job;
    job.input = "IN.RCP";
    job.output = "OUT.RCP";
    // Called without a file, so fail must choose between the two names by the row's about_output.
    EXPECT_EQ(zanto::fail(job, c.message), -1);
    // The enum is stored as uint8_t, which a stream would print as a character; the cast shows its
    // number.
    EXPECT_EQ(job.failure.file, c.about) << int(c.message);
    EXPECT_EQ(job.log.bytes, "");
  }
}

// The fix a Japanese reader at a terminal is told after the message: the
// program's Shift-JIS and the file apart from it, nothing where there is none.
TEST(JapaneseFix, ByMessageWithItsFileAndLargestTimebase) {
  // The literals are split where a letter from A to F follows a hex escape, which would otherwise
  // take the letter as one more digit.
  struct Case {
    msg::Id message;
    int largest;
    std::vector<std::pair<std::string, bool>> pieces;  // bytes, own
  } cases[] = {
      {msg::tmp_cannot_create, 0,
       {{"\x8d\xec\x90\xac\x90\xe6: ", true},
        {"/tmp/x/rcphdr.$$$", false},
        {"  TMP \x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xe9\x83t\x83H\x83\x8b\x83_\x82\xf0\x8ew\x92\xe8\x82\xb7"
         "\x82\xe9\x82\xa9\x81" "A\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xe9\x83t\x83H\x83\x8b\x83_\x82\xc5\x8e\xc0\x8ds"
         "\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\n",
         true}}},
      {msg::track_too_large, 240,
       {{"\x8e\xfb\x82\xdc\x82\xe9\x8d\xc5\x91\xe5\x82\xcc\x83^\x83" "C\x83\x80\x83x\x81[\x83X\x82\xcd 240 \x82\xc5"
         "\x82\xb7 (-t240)\n",
         true}}},
      {msg::track_too_large, 0,
       {{"\x82\xe6\x82\xe8\x92\xe1\x82\xa2\x83^\x83" "C\x83\x80\x83x\x81[\x83X\x82\xf0\x8e\x8e\x82\xb5\x82\xc4\x82\xad"
         "\x82\xbe\x82\xb3\x82\xa2\n",
         true}}},
      {msg::not_rcm, 0, {}},
  };
  for (const Case& c : cases) {
    // Every case gets the same file and track 3, so the cases for a track grown too large also
    // show that its fix names neither.
    zanto::Failure f{c.message, "/tmp/x/rcphdr.$$$", 3, c.largest};
    std::vector<std::pair<std::string, bool>> got;
    for (const zanto::ConsolePiece& p : zanto::failure_japanese_fix(f)) got.emplace_back(p.bytes, p.own);
    EXPECT_EQ(got, c.pieces) << int(c.message) << " " << c.largest;
  }
}

}  // namespace

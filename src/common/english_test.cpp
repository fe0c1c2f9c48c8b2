/*
 * Checks the English wording of the messages through the calls of english.h. A chosen set is
 * compared word for word, then a wider list is held to looser rules: the file is named, no percent
 * mark is left, and the text is plain ASCII. The remaining tests cover the filling of the
 * largest-timebase mark and the split between messages about the output and the rest. The tests
 * share no state, so they can run in whatever order.
 */
#include "common/english.h"

#include <gtest/gtest.h>

#include "common/messages.h"

namespace {

using zanto::english_message;
namespace msg = zanto::msg;

// Whole sentences are compared, so a change of wording has to be made here as well. The text for
// track_too_large is expected with its {largest} mark still in it, because english_message is not
// told that timebase; english_fill_largest puts it in afterwards.
TEST(English, EachMessageNamesItsFileTrackAndFix) {
  struct Case {
    const char* message;
    const char* file;
    // What it means depends on the message: 300 is the bytes read, 3 and 36 are tracks, and 96,
    // 240 and 480 are the song's own timebase. Cases whose sentence uses no number pass 0.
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
      {msg::track_too_large, "BIG.R36", 36, "Track 36 of BIG.R36 grows too large at this timebase: {largest}."},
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
  // The left side is a std::string, so the characters are compared and not the pointers. Printing
  // the wanted sentence tells which case failed, as the loop goes on after a failure.
  for (const Case& c : cases) EXPECT_EQ(english_message(c.message, c.file, c.number), c.want) << c.want;
}

// Every message of the table has its English, naming the file; the banner
// and usage lines are no messages.
TEST(English, EveryMessageHasItAndNamesTheFile) {
  // The list is kept by hand, so a new message is checked only once it is added here. song_changed
  // is left out: its English names no file and would fail the search below.
  const char* messages[] = {
      msg::bad_option,          msg::not_found,           msg::cannot_read_input,  msg::not_rcm,
      msg::no_memory,           msg::no_memory_short,     msg::cannot_open_input,  msg::tmp_cannot_create,
      msg::input_read_failure,  msg::input_read_failure_sts, msg::tmp_delete_error, msg::tmp_seek_error,
      msg::tmp_write_failure,   msg::file_cannot_create,  msg::tmp_open_error,     msg::tmp_cannot_read_assembly,
      msg::file_open_error,     msg::file_seek_error,     msg::timebase_write_error, msg::track_count_write_error,
      msg::tmp_missing,         msg::tmp_read_failure,    msg::tmp_cannot_read,    msg::file_read_error,
      msg::st_plus_write_error, msg::too_many_events,     msg::track_too_large,    msg::lock_cannot_create,
      msg::timebase_refused,    msg::timebase_refused_none, msg::input_changed,
  };
  for (const char* m : messages) {
    // One name and one number serve the whole list. Only the name is searched for, so 7 need not
    // make sense as a timebase for timebase_refused.
    const std::string text = english_message(m, "SONG.RCP", 7);
    EXPECT_NE(text.find("SONG.RCP"), std::string::npos) << text;
    // A percent sign in the result would be a mark that was not filled in.
    EXPECT_EQ(text.find('%'), std::string::npos) << text;
    // The unsigned type matters: where plain char is signed, a byte such as 0x83 would be negative
    // and pass as less than 0x80.
    for (unsigned char ch : text) EXPECT_LT(ch, 0x80) << text;
  }
  // The same text elsewhere than in the table is no message.
  EXPECT_EQ(english_message("\nメモリが足りません\n", "X", 0), "");
  EXPECT_EQ(english_message(msg::banner_line2, "X", 0), "");
  EXPECT_EQ(english_message(msg::usage_line1, "X", 0), "");
}

TEST(English, LargestTimebaseThatFits) {
  const std::string text = english_message(msg::track_too_large, "BIG.RCP", 2);
  // The full stop after the mark belongs to the sentence, so the advice put in must not bring its
  // own.
  EXPECT_EQ(zanto::english_fill_largest(text, 96),
            "Track 2 of BIG.RCP grows too large at this timebase: the largest timebase it fits at is 96 (-t96).");
  EXPECT_EQ(zanto::english_fill_largest(text, 0),
            "Track 2 of BIG.RCP grows too large at this timebase: try a lower timebase.");
  // A text without the mark comes back unchanged, so the call can be made on the English of other
  // messages too.
  EXPECT_EQ(zanto::english_fill_largest("no mark", 96), "no mark");
}

TEST(English, WhichMessagesConcernTheOutput) {
  EXPECT_TRUE(zanto::english_about_output(msg::timebase_write_error));
  EXPECT_TRUE(zanto::english_about_output(msg::file_cannot_create));
  EXPECT_FALSE(zanto::english_about_output(msg::not_rcm));
  // Trouble with a work file does not count as trouble with the output song.
  EXPECT_FALSE(zanto::english_about_output(msg::tmp_cannot_create));
}

}  // namespace

/*
 * Gives a failure its English text, looked up in one table by message constant. english_message
 * finds the row and fills in the file, the number and the reachable timebases. A text about a
 * track too large still holds a mark after that, which english_fill_largest replaces in a second
 * step, once the largest fitting timebase is known or given up on. english_about_output reads a
 * flag of the same row.
 */
#include "common/english.h"

#include <cstring>

#include "common/messages.h"
#include "common/timebases.h"

namespace zanto {

namespace {

// In each text: %f stands for the file, %n for the number, %r for the
// timebases a song at timebase %n can go to.
struct English {
  // The msg constant itself; its address is the key, not its characters.
  const char* message;
  // May also hold {largest}, which english_message copies through as it stands, there being no
  // percent sign in it.
  const char* text;
  // Set where the failure concerns the output rather than the song or a work file;
  // english_about_output hands it out.
  bool about_output;
};

// Searched from the top, so the first row of a message counts. A message without a row gives an
// empty text and is not about the output. The order of rows has no other meaning.
const English table[] = {
    {msg::bad_option, "Unknown option: %f. Valid options: -t60 -t96 -t120 -t144 -t192 -t240 -t288 -t336 -t384 "
                      "-t432 -t480 (the new timebase) and -rn (keep same measures and repeats), each also in "
                      "upper case. Run `zanto --help` for more.",
     false},
    {msg::not_found, "Song file %f not found.", false},
    {msg::cannot_read_input,
     "Song file %f cannot be read: it is no regular file, or shorter than the 28 bytes a song starts with.",
     false},
    {msg::not_rcm, "%f is not a song of the sequencer: it does not start as every .RCP and .R36 song does.",
     false},
    {msg::no_memory, "Not enough memory to go on with %f.", false},
    {msg::no_memory_short, "Not enough memory to go on with %f.", false},
    {msg::cannot_open_input, "Song file %f cannot be opened.", false},
    {msg::tmp_cannot_create,
     "Work file %f could not be made there: its folder is the one TMP names, or the current folder where TMP is "
     "unset. Set TMP to a folder you may write to that has room (TMP=/var/tmp), or run zanto in such a folder.",
     false},
    {msg::input_read_failure, "Song file %f could not be read to its end: it may be damaged or cut short.", false},
    {msg::input_changed,
     "Song file %f kept changing while it was read: another program is writing it. Wait until it is written, "
     "then run zanto again. Nothing was written.",
     false},
    {msg::input_read_failure_sts,
     "Song file %f could not be read to its end (read returned %n): it may be damaged or cut short.", false},
    {msg::tmp_delete_error, "Work file %f could not be removed.", false},
    {msg::tmp_seek_error, "Work file %f could not be read (seek failed).", false},
    {msg::tmp_write_failure,
     "Work file %f could not be written. Check that its disk (TMP's directory) has room.", false},
    {msg::file_cannot_create,
     "Output %f could not be written. Check that its directory exists, that you may write to it, and that its "
     "disk has room; an existing %f is left as it was.",
     true},
    {msg::tmp_open_error, "Work file %f could not be opened.", false},
    {msg::tmp_cannot_read_assembly, "Work file %f could not be read.", false},
    {msg::file_open_error, "Output %f could not be opened.", true},
    {msg::file_seek_error, "%f could not be read or written at its place (seek failed).", false},
    {msg::timebase_write_error, "The timebase could not be written into output %f.", true},
    {msg::track_count_write_error, "The number of tracks could not be written into output %f.", true},
    {msg::tmp_missing, "Work file %f is missing: it was removed while the program ran.", false},
    {msg::tmp_read_failure, "Work file %f could not be read.", false},
    {msg::tmp_cannot_read, "Work file %f could not be read.", false},
    {msg::file_read_error, "%f could not be read.", false},
    {msg::st_plus_write_error, "The ST+ value could not be written into output %f.", true},
    {msg::too_many_events,
     "Track %n of %f has too many events for the conversion. Converting with -rn (same measures and repeats "
     "kept, not expanded) keeps it smaller.",
     false},
    {msg::track_too_large, "Track %n of %f grows too large at this timebase: {largest}.", false},
    {msg::lock_cannot_create,
     "%f was not converted: the lock that keeps runs sharing a work directory apart could not be made, as no "
     "directory of yours alone was found for it. Set XDG_RUNTIME_DIR or HOME to a directory of your own, or set "
     "TMP to a private directory.",
     false},
    {msg::timebase_refused,
     "%f is a song at timebase %n (its header says so): from %n it converts, at the same speed, only to %r. "
     "Nothing was written.",
     false},
    {msg::timebase_refused_none,
     "%f is a song at timebase %n (its header says so): no timebase of the options is one it converts to at the "
     "same speed. Nothing was written.",
     false},
    // The folder form: the reasons that follow a song's name on its line.
    {msg::out_exists, "skipped: the output already exists (--overwrite replaces it)", true},
    {msg::out_is_input, "refused: the output would be the song itself", true},
    {msg::not_song_name, "refused: not an .RCP or .R36 file", false},
    {msg::song_not_found, "not found", false},
    {msg::song_cannot_read, "the file cannot be read", false},
    {msg::song_changed, "the file kept changing while it was read: wait until it is written, then run again",
     false},
    {msg::song_too_large, "the file is too large to be a song (over 4 MiB)", false},
    {msg::folder_cannot_read, "the folder cannot be read", false},
    {msg::out_cannot_create,
     "the output cannot be created: check that you may write to its folder and that its disk has room", true},
    {msg::out_write_failure, "the output could not be written: check that its disk has room", true},
    {msg::out_dir_cannot_make,
     "Output folder %f cannot be made: a file stands in its way, or you may not write there.", true},
};

// Compares pointers, so a caller must pass the msg constant it was given: a copy with equal
// characters finds nothing and gives nullptr.
const English* find(const char* message) {
  for (const English& e : table) {
    if (e.message == message) return &e;
  }
  return nullptr;
}

// "-t120, -t240 or -t480".
std::string options_text(const std::vector<int>& timebases) {
  std::string text;
  for (size_t i = 0; i < timebases.size(); ++i) {
    // The last entry is joined with "or", those before it with a comma: for 120, 240, 480, i = 1
    // adds ", " and i = 2 adds " or ". A single entry gets no joint, and an empty list gives an
    // empty text.
    if (i > 0) text += i + 1 == timebases.size() ? " or " : ", ";
    text += "-t" + std::to_string(timebases[i]);
  }
  return text;
}

}  // namespace

// Copies the row's text character by character, putting values in where a mark stands. `number`
// means what the row makes of it: a track, a read's result or a song's timebase.
std::string english_message(const char* message, const std::string& file, long number) {
  const English* e = find(message);
  // An empty string tells the caller that the table has no such message.
  if (!e) return {};
  std::string text;
  // Walks the template, not the result, so a file name that itself contains "%n" goes in
  // unchanged.
  for (const char* p = e->text; *p; ++p) {
    // Looking one character ahead stays within the string: after a percent sign at the end comes
    // the closing NUL, which matches no letter.
    if (p[0] == '%' && p[1] == 'f') {
      text += file;
      // Steps over the letter of the mark; the loop's own step takes the percent sign's place.
      ++p;
    } else if (p[0] == '%' && p[1] == 'n') {
      text += std::to_string(number);
      ++p;
    } else if (p[0] == '%' && p[1] == 'r') {
      // Here `number` has to be the song's own timebase, as the list is worked out from it.
      text += options_text(reachable_timebases(static_cast<int>(number)));
      ++p;
    } else {
      // A percent sign before any other letter lands here too and is kept as text.
      text += *p;
    }
  }
  return text;
}

// Takes the finished text of english_message by value and changes that copy.
std::string english_fill_largest(std::string text, int largest) {
  const size_t at = text.find(english_largest_mark);
  // Texts without the mark come back unchanged, so a caller need not know which message it holds.
  if (at == std::string::npos) return text;
  // A `largest` of 240 gives "the largest timebase it fits at is 240 (-t240)"; zero or less stands
  // for no known value and gives the general advice.
  const std::string advice = largest > 0 ? "the largest timebase it fits at is " + std::to_string(largest) +
                                               " (-t" + std::to_string(largest) + ")"
                                         : "try a lower timebase";
  return text.replace(at, std::strlen(english_largest_mark), advice);
}

// Also false for a message the table does not hold.
bool english_about_output(const char* message) {
  const English* e = find(message);
  return e && e->about_output;
}

}  // namespace zanto

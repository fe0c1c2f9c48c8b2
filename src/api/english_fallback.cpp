/*
 * Turns one of the msg constants into an English sentence by searching a table that is built anew
 * on every call. The file name and the number of the failure are spliced into the rows that
 * mention them, and the other rows ignore both. A message with no row gets one general sentence,
 * so the caller always has a text to show.
 */
#include "api/english_fallback.h"

#include "common/messages.h"

namespace zanto {

std::string fallback_english(const char* message, const std::string& file, long number) {
  const std::string n = std::to_string(number);
  // Not static, because the rows hold this call's own file and number. With number 7,
  // track_too_large reads "Track 7 is too large once converted (more than 65535 bytes)."
  const struct {
    const char* message;
    std::string english;
  } rows[] = {
      {msg::bad_option, "The option is not one of -t60 ... -t480 or -rn."},
      {msg::not_found, "The file " + file + " was not found."},
      {msg::cannot_read_input, "The file " + file + " cannot be read as a song."},
      {msg::not_rcm, "This is not a song file of the sequencer (its signature is missing)."},
      {msg::no_memory, "Not enough memory."},
      {msg::no_memory_short, "Not enough memory."},
      {msg::cannot_open_input, "The file " + file + " cannot be opened."},
      {msg::tmp_cannot_create, "A work file cannot be created."},
      {msg::input_read_failure, "Reading the file " + file + " failed: the song is cut short."},
      {msg::input_read_failure_sts, "Reading the file " + file + " failed: a track is cut short (" + n + " bytes)."},
      {msg::tmp_delete_error, "A work file cannot be deleted."},
      {msg::tmp_seek_error, "Seeking in a work file failed."},
      {msg::tmp_write_failure, "Writing a work file failed."},
      {msg::file_cannot_create, "The file " + file + " cannot be created."},
      {msg::tmp_open_error, "A work file cannot be opened."},
      {msg::tmp_cannot_read_assembly, "A work file cannot be read."},
      {msg::file_open_error, "The file " + file + " cannot be opened."},
      {msg::file_seek_error, "Seeking in the file " + file + " failed."},
      {msg::timebase_write_error, "Writing the timebase failed."},
      {msg::track_count_write_error, "Writing the track count failed."},
      {msg::tmp_missing, "A work file is missing."},
      {msg::tmp_read_failure, "Reading a work file failed."},
      {msg::tmp_cannot_read, "A work file cannot be read: a track has no end."},
      {msg::file_read_error, "Reading the file " + file + " failed."},
      {msg::st_plus_write_error, "Writing the ST+ value failed."},
      {msg::too_many_events, "Track " + n + " has too many events (more than 16383 once expanded)."},
      {msg::track_too_large, "Track " + n + " is too large once converted (more than 65535 bytes)."},
  };
  // This compares addresses, not text: the caller must pass the msg constant itself, since a copy
  // with the same characters would match no row and end at the general sentence.
  for (const auto& row : rows) {
    if (row.message == message) return row.english;
  }
  return "The conversion failed.";
}

}  // namespace zanto

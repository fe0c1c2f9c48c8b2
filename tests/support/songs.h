// Song files built by the tests, byte by byte, and the work directory they
// run in.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace zt {

using Bytes = std::vector<uint8_t>;
using Event = std::array<uint8_t, 4>;

inline constexpr Event END = {0xFE, 0, 0, 0};
inline constexpr Event BAR = {0xFD, 0, 0, 0};

// A 1414-byte song header with the signature; byte 486 holds `track_count_byte`.
Bytes song_header(uint8_t track_count_byte = 0x12);
// A 44-byte track header followed by the events as given (no end is added).
Bytes track(const std::vector<Event>& events, uint8_t st_plus = 0, uint16_t length_field = 0);
// A header and `tracks` copies... of the given tracks, in order.
Bytes song(const std::vector<Bytes>& tracks, uint8_t track_count_byte = 0x12);
// `n` tracks that hold only their end-of-track event.
std::vector<Bytes> empty_tracks(int n);
Bytes events_bytes(const std::vector<Event>& events);

// Events of a converted track after its header and the timebase comment.
std::vector<Event> converted_events(const Bytes& track_bytes);
// The tracks of a song file, by the framing of end-of-track events.
std::vector<Bytes> split_tracks(const Bytes& song_bytes);

Bytes concat(std::initializer_list<Bytes> parts);
// `n` copies of one event, and runs of events joined in order.
std::vector<Event> times(int n, const Event& e);
std::vector<Event> cat(std::initializer_list<std::vector<Event>> parts);

// The ten events of the comment that opens every converted track:
// "TIMEBASE nnn" padded with spaces to 20 characters, two a event.
std::vector<Event> timebase_comment(int ticks);

// `text` with its first %s replaced by `name`, as a message names a file.
std::string with_name(std::string text, const std::string& name);

void write_file(const std::string& path, const Bytes& bytes);
Bytes read_file(const std::string& path);
bool file_exists(const std::string& path);

// UTF-8 text in Shift-JIS, by the C library's own iconv (an encoder
// independent of the program's table).
std::string sjis(const std::string& utf8);

// A fresh directory, removed with what it holds at the end of the test.
struct TempDir {
  std::string path;  // ends with '/'
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string operator/(const std::string& name) const { return path + name; }
  // Names of the files in the directory, sorted.
  std::vector<std::string> files() const;
};

std::string hex(const Bytes& bytes);

}  // namespace zt

/*
 * Builds song files in memory and takes them apart again, with the file, text and directory
 * helpers that go with them. A song is a 1414-byte header followed by its tracks, and a track is a
 * 44-byte header followed by four-byte events; song, track and events_bytes build these layers.
 * split_tracks and converted_events go the other way, by position and the 0xFE end event. TempDir
 * owns a fresh directory from construction to destruction.
 */
#include "support/songs.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iconv.h>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace zt {

Bytes song_header(uint8_t track_count_byte) {
  Bytes h(1414, 0);
  const char sig[] = "RCM-PC98V2.0(C)COME ON MUSIC";
  std::memcpy(h.data(), sig, 28);
  // The product wraps at 256, so byte 37 holds 259 - 256 = 3. The fill covers offsets 448, 486 and
  // 487, so those must be set after it.
  for (int i = 32; i < 1414; ++i) h[i] = static_cast<uint8_t>(i * 7);  // arbitrary bytes, carried unchanged
  h[448] = 48;
  h[486] = track_count_byte;
  h[487] = 0;
  return h;
}

Bytes events_bytes(const std::vector<Event>& events) {
  Bytes b;
  for (const Event& e : events) b.insert(b.end(), e.begin(), e.end());
  return b;
}

// The length is stored low byte first as given, not computed from the events, so the two need not
// agree.
Bytes track(const std::vector<Event>& events, uint8_t st_plus, uint16_t length_field) {
  Bytes t(44, 0);
  t[0] = static_cast<uint8_t>(length_field & 0xFF);
  t[1] = static_cast<uint8_t>(length_field >> 8);
  t[2] = 1;
  t[6] = st_plus;
  for (int i = 8; i < 44; ++i) t[i] = static_cast<uint8_t>(0x20 + i);
  Bytes e = events_bytes(events);
  t.insert(t.end(), e.begin(), e.end());
  return t;
}

Bytes song(const std::vector<Bytes>& tracks, uint8_t track_count_byte) {
  Bytes s = song_header(track_count_byte);
  for (const Bytes& t : tracks) s.insert(s.end(), t.begin(), t.end());
  return s;
}

std::vector<Bytes> empty_tracks(int n) { return std::vector<Bytes>(n, track({END})); }

std::vector<Event> converted_events(const Bytes& t) {
  std::vector<Event> events;
  // Skips the track header and 40 bytes more, the size of the ten events from timebase_comment; a
  // tail shorter than four bytes is dropped.
  for (size_t pos = 44 + 40; pos + 4 <= t.size(); pos += 4) events.push_back({t[pos], t[pos + 1], t[pos + 2], t[pos + 3]});
  return events;
}

std::vector<Bytes> split_tracks(const Bytes& s) {
  std::vector<Bytes> tracks;
  size_t pos = 1414;
  while (pos + 44 <= s.size()) {
    size_t start = pos;
    // The search for the end starts past the header, whose bytes may hold 0xFE by chance, and
    // moves by whole events, so only a first byte counts. Without an end event the track runs to
    // the end of the data.
    pos += 44;
    while (pos + 4 <= s.size() && s[pos] != 0xFE) pos += 4;
    pos = std::min(pos + 4, s.size());
    tracks.emplace_back(s.begin() + static_cast<long>(start), s.begin() + static_cast<long>(pos));
  }
  return tracks;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

void write_file(const std::string& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + path);
}

Bytes read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool file_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::string sjis(const std::string& utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no CP932 converter");
  std::string in = utf8;
  // A UTF-8 character takes at least one byte and a CP932 one at most two, so twice the input is
  // enough.
  std::string out(in.size() * 2 + 16, '\0');
  char* inp = in.data();
  size_t inleft = in.size();
  char* outp = out.data();
  size_t outleft = out.size();
  size_t r = iconv(cd, &inp, &inleft, &outp, &outleft);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) throw std::runtime_error("cannot encode " + utf8);
  out.resize(out.size() - outleft);
  return out;
}

TempDir::TempDir() {
  const char* base = std::getenv("TEST_TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/zanto-test-XXXXXX";
  // mkdtemp writes the chosen name over the Xs, so it needs a writable, terminated buffer.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path = std::string(buf.data()) + "/";
}

namespace {
void remove_tree(const std::string& dir) {
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      std::string full = dir + "/" + name;
      struct stat st;
      // lstat does not follow a symbolic link, so a link to a directory is unlinked and its target
      // left alone.
      if (::lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) remove_tree(full);
      else ::unlink(full.c_str());
    }
    ::closedir(d);
  }
  ::rmdir(dir.c_str());
}
}  // namespace

TempDir::~TempDir() { remove_tree(path.substr(0, path.size() - 1)); }

std::vector<std::string> TempDir::files() const {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(path.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
  }
  // readdir promises no order, so sorting makes the list repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

std::string hex(const Bytes& bytes) {
  std::string s;
  char buf[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
    // Bytes 1 to 5 come out as 01 02 03 04 | 05.
    if (i) s += (i % 4 == 0) ? " | " : " ";
    s += buf;
  }
  return s;
}

std::vector<Event> times(int n, const Event& e) { return std::vector<Event>(static_cast<size_t>(n), e); }

std::vector<Event> cat(std::initializer_list<std::vector<Event>> parts) {
  std::vector<Event> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

std::vector<Event> timebase_comment(int ticks) {
  char text[32];
  // The text is 20 characters for up to three digits, two for each of the ten events. For 120, k =
  // 4 carries a blank and 1, and k = 5 carries 2 and 0.
  std::snprintf(text, sizeof text, "TIMEBASE %03d        ", ticks);
  std::vector<Event> events;
  for (int k = 0; k < 10; ++k) {
    events.push_back({static_cast<uint8_t>(k == 0 ? 0xF6 : 0xF7), 0, static_cast<uint8_t>(text[2 * k]),
                      static_cast<uint8_t>(text[2 * k + 1])});
  }
  return events;
}

std::string with_name(std::string text, const std::string& name) {
  if (std::string::size_type at = text.find("%s"); at != std::string::npos) text.replace(at, 2, name);
  return text;
}

}  // namespace zt

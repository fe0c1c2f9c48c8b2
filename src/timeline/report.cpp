#include "timeline/report.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace zanto {

namespace {

std::string number(double value, const char* format) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Quarter notes, to two places: shifts are short next to a quarter note.
std::string quarters_text(int64_t shift, int timebase) {
  std::string s = number(static_cast<double>(shift) / PER_TICK / timebase, "%+.2f");
  return s == "+0.00" || s == "-0.00" ? "+0" : s;
}

bool over_a_tick(int64_t shift) { return std::llabs(shift) > PER_TICK; }

std::string range_text(const ShiftRange& r, int timebase) {
  std::string s = tick_text(r.min, true) + " to " + tick_text(r.max, true) + " ticks";
  if (over_a_tick(r.min) || over_a_tick(r.max)) {
    s += " (" + quarters_text(r.min, timebase) + " to " + quarters_text(r.max, timebase) + " quarter notes)";
  }
  return s;
}

std::string plural(size_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

const char* verdict_name(Verdict v) {
  switch (v) {
    case Verdict::exact: return "exact";
    case Verdict::bounded: return "bounded";
    case Verdict::drifts: return "drifts";
  }
  return "exact";
}

std::string json_time(int64_t per_tick_48) { return tick_text(per_tick_48, false); }

std::string json_range(const ShiftRange& r) {
  std::string s = "[";
  s += json_time(r.min);
  s += ", ";
  s += json_time(r.max);
  s += "]";
  return s;
}

}  // namespace

// Four places, in whole numbers: a report of a large song prints millions of
// times, and a formatted print of a double is most of its cost. A 48th is a
// 625/3 of a ten-thousandth, so the fourth place never ends on a half and
// rounding to the nearest is (625 r + 1) / 3, as a print of v / 48 rounds.
std::string tick_text(int64_t v, bool sign) {
  if (v == 0) return sign ? "+0" : "0";
  const uint64_t size = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  std::string s = v < 0 ? "-" : sign ? "+" : "";
  s += std::to_string(size / PER_TICK);
  uint64_t places = (size % PER_TICK * 625 + 1) / 3;
  if (places != 0) {
    char digits[5] = {'0', '0', '0', '0', 0};
    for (int i = 3; i >= 0; --i, places /= 10) digits[i] = static_cast<char>('0' + places % 10);
    int n = 4;
    while (digits[n - 1] == '0') --n;
    s += '.';
    s.append(digits, static_cast<size_t>(n));
  }
  return s;
}

std::string report_text(const SongComparison& song) {
  std::string out;
  for (const TrackComparison& t : song.tracks) {
    out += "track " + std::to_string(t.track) + ": " + plural(t.input.sounds.size(), "note") + ", " +
           plural(t.input.cues.size(), "command") + "; starts " + range_text(t.start, song.timebase) + ", ends " +
           range_text(t.end, song.timebase) + "; " + std::to_string(t.longer) + " longer and " +
           std::to_string(t.shorter) + " shorter by a tick or more";
    if (t.unpaired != 0) out += "; " + std::to_string(t.unpaired) + " without a partner";
    out += "\n";
  }
  out += "song: ";
  switch (song.verdict) {
    case Verdict::exact:
      out += "exact";
      break;
    case Verdict::bounded:
      out += "within " + tick_text(std::llabs(song.max_shift), false) + " ticks";
      break;
    case Verdict::drifts:
      out += "drifts up to " + tick_text(song.max_shift, true) + " ticks (" +
             quarters_text(song.max_shift, song.timebase) + " quarter notes) by the end of track " +
             std::to_string(song.max_shift_track);
      break;
  }
  if (song.unpaired != 0) out += "; " + std::to_string(song.unpaired) + " notes or commands without a partner";
  out += "\n";
  return out;
}

std::string report_json(const SongComparison& song, bool notes) {
  const int64_t tb = song.timebase;
  std::string out = "{\"timebase\": " + std::to_string(tb) + ", \"tracks\": [";
  for (size_t k = 0; k < song.tracks.size(); ++k) {
    const TrackComparison& t = song.tracks[k];
    if (k) out += ", ";
    out += "{\"track\": " + std::to_string(t.track) + ", \"notes\": " + std::to_string(t.input.sounds.size()) +
           ", \"commands\": " + std::to_string(t.input.cues.size()) + ", \"start_shift\": " + json_range(t.start) +
           ", \"end_shift\": " + json_range(t.end) + ", \"longer\": " + std::to_string(t.longer) +
           ", \"shorter\": " + std::to_string(t.shorter) + ", \"unpaired\": " + std::to_string(t.unpaired);
    if (notes) {
      out += ", \"measures\": [";
      for (size_t m = 0; m < t.input.measure_ends.size(); ++m) {
        if (m) out += ", ";
        out += json_time(tb * t.input.measure_ends[m]);
      }
      out += "], \"note_list\": [";
      for (size_t n = 0; n < t.pairs.size(); ++n) {
        const NotePair& p = t.pairs[n];
        const Sound& any = p.input >= 0 ? t.input.sounds[p.input] : t.converted.sounds[p.converted];
        if (n) out += ", ";
        out += "[";
        out += std::to_string(any.key);
        out += ", ";
        out += std::to_string(any.velocity);
        out += ", ";
        if (p.input >= 0) {
          out += json_time(tb * t.input.sounds[p.input].start);
          out += ", ";
          out += json_time(tb * t.input.sounds[p.input].end);
        } else {
          out += "null, null";
        }
        out += ", ";
        if (p.converted >= 0) {
          const Sound& c = t.converted.sounds[p.converted];
          out += json_time(PER_TICK * c.start);
          out += ", ";
          out += json_time(PER_TICK * c.end);
        } else {
          out += "null, null";
        }
        out += "]";
      }
      out += "]";
    }
    out += "}";
  }
  out += "], \"verdict\": \"" + std::string(verdict_name(song.verdict)) + "\", \"max_shift\": " +
         json_time(song.max_shift) + ", \"max_shift_track\": ";
  out += song.max_shift_track ? std::to_string(song.max_shift_track) : "null";
  out += "}\n";
  return out;
}

}  // namespace zanto

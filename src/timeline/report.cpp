/*
 * Turns the result of comparing a song with its conversion into English text or JSON, and does the
 * same for a table of trial timebases. Shifts arrive as 48ths of a tick and stay whole numbers
 * until small helpers print them as ticks or quarter notes, and both forms build on those helpers.
 * The JSON is written in a fixed order, opening, tracks, then closing, through a `ReportOut` that
 * either gathers the text or hands it on in pieces. That order lets one path write tracks while
 * the comparison is still running, since the verdict and totals come last. The timebase table
 * keeps only song-level results, so its wording must not depend on lists of tracks or changes.
 */
#include "timeline/report.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "common/json.h"

namespace zanto {

namespace {

// The text reports open with the song's own timebase where it is not 48.
std::string read_at(int input_timebase) {
  // Empty at timebase 48, so callers can put the result in front of a report without testing for
  // it.
  if (input_timebase == 48) return {};
  return "the song is at timebase " + std::to_string(input_timebase) + " (its header says so)\n";
}

// Strictly more than one tick: a shift of 48 (one whole tick) is not over, 49 is. This decides
// where quarter notes are added to a tick count.
bool over_a_tick(int64_t shift) { return std::llabs(shift) > PER_TICK; }

std::string range_text(const ShiftRange& r, int timebase) {
  std::string s = tick_text(r.min, true) + " to " + tick_text(r.max, true) + " ticks";
  // One end over a tick is enough to give both ends in quarter notes, so that the range reads in
  // one unit throughout.
  if (over_a_tick(r.min) || over_a_tick(r.max)) {
    s += " (" + quarters_text(r.min, timebase) + " to " + quarters_text(r.max, timebase) +
         " quarter notes)";
  }
  return s;
}

// "1 note", "2 notes".
std::string count(int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

// What moved or is unmatched: "3 notes", "1 other event", "3 notes and 1 other event".
std::string notes_and_events(int notes, int events) {
  // Stays empty when both counts are 0, so callers test the sum first.
  std::string s;
  if (notes > 0) s = count(notes, "note", "notes");
  if (notes > 0 && events > 0) s += " and ";
  if (events > 0) s += count(events, "other event", "other events");
  return s;
}

// The verb follows the sum, not either count: 1 note and 0 events "that sounds", 1 note and 1
// other event "that sound".
std::string sound_at_another_time(int notes, int events) {
  return notes_and_events(notes, events) + (notes + events == 1 ? " that sounds" : " that sound") +
         " at another time";
}

std::string start_without_a_match(int notes) {
  return count(notes, "note that starts", "notes that start") + " without a match";
}

std::string place_text(const Place& p) {
  return "measure " + std::to_string(p.measure) + ", beat " + std::to_string(p.beat);
}

// The unmatched notes and commands of a track or a song, each part after "; ".
std::string unmatched_text(int unpaired_notes, int unpaired_events) {
  // Each part brings its own leading "; ", so the result can follow any text as it is, and is
  // empty when nothing is unmatched. Callers that begin a phrase with it cut those two characters
  // off with substr(2), so the separator must stay two characters long.
  std::string s;
  if (unpaired_notes > 0) s += "; " + start_without_a_match(unpaired_notes);
  if (unpaired_events > 0) s += "; " + count(unpaired_events, "other event", "other events") + " without a match";
  return s;
}

// Milliseconds to a tenth, or to as many more places (up to three) as show
// the first digit that is not 0.
// Halves round up, as the page rounds them.
std::string ms_text(double ms) {
  // Goes on to the next place while the value would round to 0 at this one: 0.04 gives 0.4, then
  // 4, and prints as 0.04. Below 0.0005 the third place is still 0 and the text is 0.000.
  int places = 1;
  while (places < 3 && std::llround(ms * std::pow(10, places)) == 0) ++places;
  const long long scale = places == 1 ? 10 : places == 2 ? 100 : 1000;
  // Rounding once and then splitting lets a carry reach the part before the point: 9.96 becomes
  // 100 tenths and prints as 10.0. The remainder is padded with zeros to `places` digits, without
  // which 0.04 would come out as 0.4.
  const long long rounded = std::llround(ms * static_cast<double>(scale));
  char text[40];
  std::snprintf(text, sizeof text, "%lld.%0*lld", rounded / scale, places, rounded % scale);
  return text;
}

// The largest shift in milliseconds, at the tempo where it sounds.
std::string ms_at_tempo(const SongComparison& song) {
  return ms_text(song.max_shift_ms) + " ms at " + std::to_string(song.max_shift_bpm) + " BPM";
}

// A shift as a musician says it: "126.25 ticks late (2.10 quarter notes)".
std::string late_or_early(int64_t shift, int timebase) {
  // The size is printed without a sign because the word after it gives the direction: positive is
  // late, meaning the converted song sounds after the input.
  int64_t size = std::llabs(shift);
  return tick_text(size, false) + " ticks " + (shift > 0 ? "late" : "early") + " (" +
         quarters_text(size, timebase, false) + " quarter notes)";
}

// The song's largest shift, in time as well: "... (2.10 quarter notes, 31.7 ms at 71 BPM)".
std::string late_or_early(const SongComparison& song) {
  int64_t size = std::llabs(song.max_shift);
  return tick_text(size, false) + " ticks " + (song.max_shift > 0 ? "late" : "early") + " (" +
         quarters_text(size, song.timebase, false) + " quarter notes, " + ms_at_tempo(song) + ")";
}

// A shift with its sign, and in quarter notes where it is over a tick.
std::string signed_shift(int64_t shift, int timebase) {
  // At timebase 48, a shift of 48 prints as "+1 ticks", and 49 as "+1.0208 ticks (+0.02 quarter
  // notes)".
  std::string s = tick_text(shift, true) + " ticks";
  if (over_a_tick(shift)) s += " (" + quarters_text(shift, timebase) + " quarter notes)";
  return s;
}

// These words are values of "verdict" in the JSON, so changing one changes the format for its
// readers. The switch has no default, which lets a compiler warn when an enumerator is added
// without a name; the last return serves values outside the enum.
const char* verdict_name(Verdict v) {
  switch (v) {
    case Verdict::exact: return "exact";
    case Verdict::bounded: return "bounded";
    case Verdict::drifts: return "drifts";
    case Verdict::changed: return "changed";
    case Verdict::unchecked: return "unchecked";
  }
  return "exact";
}

// No plus sign is asked for, because a JSON number may not begin with one; -72 becomes -1.5.
std::string json_time(int64_t per_tick_48) { return tick_text(per_tick_48, false); }

std::string json_range(const ShiftRange& r) {
  std::string s = "[";
  s += json_time(r.min);
  s += ", ";
  s += json_time(r.max);
  s += ']';
  return s;
}

// Measure 0 stands for no place and becomes null. The track is included only when it is above 0: a
// track's own object passes 0, since it already names its track, while the song's object passes
// the track where the change is first heard.
std::string json_place(const Place& p, int track) {
  if (p.measure == 0) return "null";
  std::string s = "{";
  if (track > 0) s += "\"track\": " + std::to_string(track) + ", ";
  return s + "\"measure\": " + std::to_string(p.measure) + ", \"beat\": " + std::to_string(p.beat) + "}";
}

// Track 0 means that no track applies, as when nothing shifted, and is written as null rather than
// as a number.
std::string track_or_null(int track) { return track ? std::to_string(track) : "null"; }

std::string too_large_text(const SongComparison& song) {
  return "too large to compare: its repeats and same-measure references play out to more than " +
         std::to_string(song.budget) + " events";
}

// Wording for the text report. An unknown cause gives an empty string, so callers test for it
// before they open a parenthesis or add a colon.
const char* cause_text(Cause c) {
  switch (c) {
    case Cause::restruck: return "struck again while it sounds";
    case Cause::structure: return "held across a repeat end or a same-measure event, kept by -rn";
    case Cause::chord: return "a chord note one tick longer";
    case Cause::unknown: break;
  }
  return "";
}

// The JSON counterpart of cause_text: short fixed words, with "unknown" spelled out because the
// "cause" field is written for each change.
const char* cause_name(Cause c) {
  switch (c) {
    case Cause::restruck: return "restruck";
    case Cause::structure: return "structure";
    case Cause::chord: return "chord";
    case Cause::unknown: break;
  }
  return "unknown";
}

const char* kind_name(ChangeKind k) {
  switch (k) {
    case ChangeKind::added: return "added";
    case ChangeKind::missing: return "missing";
    case ChangeKind::starts: return "starts";
    case ChangeKind::ends: return "ends";
  }
  return "added";
}

// What a listener hears of one change: "a strike added", "ends 1 tick late (...)".
std::string change_what(const Change& c, int timebase) {
  // The shift is read only for starts and ends; an added or missing strike has no counterpart to
  // be late or early against.
  switch (c.kind) {
    case ChangeKind::added: return "a strike added";
    case ChangeKind::missing: return "a strike missing";
    case ChangeKind::starts: return "starts " + late_or_early(c.shift, timebase);
    case ChangeKind::ends: return "ends " + late_or_early(c.shift, timebase);
  }
  return "";
}

// "track 2, measure 1, beat 3, key B1", the track where asked.
std::string change_where(const Change& c, bool with_track) {
  std::string s = with_track ? "track " + std::to_string(c.track) + ", " : "";
  return s + place_text(c.place) + ", key " + key_name(c.key);
}

// The track is left out where the line stands indented under its track's own line, and given in
// the "mended" lines, which stand alone.
std::string change_line(const Change& c, int timebase, bool with_track) {
  std::string s = change_where(c, with_track) + ": " + change_what(c, timebase);
  if (c.cause != Cause::unknown) s += " (" + std::string(cause_text(c.cause)) + ")";
  return s;
}

// At most this many changes of a track, and places mended, are listed in a
// text report; the JSON report holds every one.
constexpr size_t LISTED = 20;

// "1 note added, 2 notes missing, 3 notes that sound at another time".
std::string change_counts(const SongComparison& song) {
  std::string s;
  // Puts a comma before each part but the first, whichever of the three turn out to be present.
  auto part = [&s](const std::string& p) { s += (s.empty() ? "" : ", ") + p; };
  if (song.added) part(count(song.added, "note added", "notes added"));
  if (song.missing) part(count(song.missing, "note missing", "notes missing"));
  if (song.moved()) part(sound_at_another_time(song.moved_notes, song.moved_cues));
  return s;
}

// "changed: 1 note added (measure 1, beat 3, key B1: struck again while it sounds)".
std::string changed_text(const SongComparison& song) {
  std::string s = "changed: " + change_counts(song);
  // Returning false ends the walk after the first change, which serves as the example in
  // parentheses. With no changes listed, the counts stand alone. The track is named only when the
  // song has more than one.
  song.changes.each([&](const Change& first) {
    s += " (" + change_where(first, song.tracks.size() > 1);
    if (first.cause != Cause::unknown) s += ": " + std::string(cause_text(first.cause));
    s += ")";
    return false;
  });
  return s;
}

}  // namespace

std::string key_name(int key) {
  static const char* const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  // Key 35 gives 35 % 12 = 11, "B", and 35 / 12 - 1 = 1, so "B1". The key must not be negative,
  // since the remainder is an index into the names.
  return names[key % 12] + std::to_string(key / 12 - 1);
}

// Four places, in whole numbers: a report of a large song prints millions of
// times, and a formatted print of a double is most of its cost. A 48th is a
// 625/3 of a ten-thousandth, so the fourth place never ends on a half and
// rounding to the nearest is (625 r + 1) / 3, as a print of v / 48 rounds.
std::string tick_text(int64_t v, bool sign) {
  if (v == 0) return sign ? "+0" : "0";
  // Negated as an unsigned number, because the lowest int64_t has no positive counterpart and
  // negating it signed would overflow.
  const uint64_t size = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  std::string s = v < 0 ? "-" : sign ? "+" : "";
  s += std::to_string(size / PER_TICK);
  // For v = -72 the remainder is 24, and (24 * 625 + 1) / 3 = 5000, which is trimmed to "-1.5".
  // The largest remainder, 47, gives 9792, so the fraction never rounds up to a whole tick and no
  // carry into the part before the point is needed.
  uint64_t places = (size % PER_TICK * 625 + 1) / 3;
  if (places != 0) {
    char digits[5] = {'0', '0', '0', '0', 0};
    // Filled from the right so that leading zeros survive: a remainder of 1 gives 208 and prints
    // as .0208. Since `places` is not 0 here, trimming the zeros at the end stops at a digit that
    // is not 0.
    for (int i = 3; i >= 0; --i, places /= 10) digits[i] = static_cast<char>('0' + places % 10);
    int n = 4;
    while (digits[n - 1] == '0') --n;
    s += '.';
    s.append(digits, static_cast<size_t>(n));
  }
  return s;
}

std::string quarters_text(int64_t shift, int timebase, bool sign) {
  if (shift == 0) return sign ? "+0" : "0";
  // A quarter note in the unit of the shift, 48ths of a tick, so that the division below needs no
  // floating point. The timebase must not be 0.
  const uint64_t per_quarter = static_cast<uint64_t>(PER_TICK) * static_cast<uint64_t>(timebase);
  const uint64_t size = static_cast<uint64_t>(std::llabs(shift));
  // Two places, or as many more as show the first digit that is not 0.
  int places = 2;
  uint64_t scale = 100, rounded = 0;
  for (;; ++places, scale *= 10) {
    // Adding half the divisor before dividing rounds to the nearest, with both sides doubled so
    // that the half is a whole number. A shift of 6060 at timebase 60 gives (1212000 + 2880) /
    // 5760 = 210, printed as 2.10.
    rounded = (2 * size * scale + per_quarter) / (2 * per_quarter);
    // Six places is the limit, so the loop ends even for a shift too small to show a digit there.
    if (rounded != 0 || places == 6) break;
  }
  std::string digits = std::to_string(rounded);
  const size_t width = static_cast<size_t>(places) + 1;  // "0." and the places
  // Pads on the left so that a digit stands before the point. A shift of 1 at timebase 48 gives 4
  // at four places, which becomes 00004 and then 0.0004.
  if (digits.size() < width) digits = std::string(width - digits.size(), '0') + digits;
  const size_t point = digits.size() - static_cast<size_t>(places);
  std::string text = shift < 0 ? "-" : sign ? "+" : "";
  text.append(digits, 0, point);
  text += '.';
  text.append(digits, point, std::string::npos);
  return text;
}

std::string report_text(const SongComparison& song, const SongComparison* mended_from) {
  std::string out = read_at(song.input_timebase);
  // An unchecked song has no figures to report, so this line replaces the track lines, the song's
  // line and the mended lines alike.
  if (song.verdict == Verdict::unchecked) return out + "song: " + too_large_text(song) + "\n";
  for (size_t k = 0; k < song.tracks.size(); ++k) {
    const TrackComparison& t = song.tracks[k];
    out += "track " + std::to_string(t.track) + ": " +
           count(t.notes, "note", "notes") + ", " + count(t.commands, "other event", "other events") + "; starts " +
           range_text(t.start, song.timebase) + ", ends " + range_text(t.end, song.timebase) + "; " +
           std::to_string(t.longer) + " longer and " + std::to_string(t.shorter) + " shorter by a tick or more";
    // The place of the first change heard is printed only when something moved.
    if (t.moved_notes + t.moved_cues > 0) {
      out += "; " + sound_at_another_time(t.moved_notes, t.moved_cues) + ", first heard at " +
             place_text(t.first_place);
    }
    if (t.added) out += "; " + count(t.added, "note added", "notes added");
    if (t.missing) out += "; " + count(t.missing, "note missing", "notes missing");
    out += unmatched_text(0, t.unpaired - t.unpaired_notes);
    out += "\n";
    // The lists of changes run parallel to `song.tracks`: index k must mean the same track in
    // both.
    const std::vector<Change>& changes = song.changes.tracks[k];
    for (size_t c = 0; c < changes.size() && c < LISTED; ++c) {
      out += "  " + change_line(changes[c], song.timebase, false) + "\n";
    }
    // With 25 changes, 20 are listed and this line says "and 5 more".
    if (changes.size() > LISTED) out += "  and " + std::to_string(changes.size() - LISTED) + " more\n";
  }
  out += "song: ";
  // `unpaired` counts notes and other events together, so taking the notes away leaves the other
  // events.
  const std::string unmatched = unmatched_text(song.unpaired_notes, song.unpaired - song.unpaired_notes);
  // The wording for a song where nothing counts as moved: either no shift at all, or the largest
  // one, in ticks and in time.
  const std::string within =
      song.max_shift == 0 ? "exact"
                          : "within " + tick_text(std::llabs(song.max_shift), false) + " ticks (" + ms_at_tempo(song) + ")";
  if (song.verdict == Verdict::changed) {
    // Passes 0 for the notes, because the "changed" text already gives the notes added and
    // missing; only other events are left to mention.
    out += changed_text(song) + unmatched_text(0, song.unpaired - song.unpaired_notes);
  } else if (song.verdict == Verdict::drifts) {
    // When `max_shift_at_end` is set the line reads "..., ending up to 126.25 ticks late",
    // otherwise "..., up to 126.25 ticks late".
    out += sound_at_another_time(song.moved_notes, song.moved_cues) + (song.max_shift_at_end ? ", ending" : ",") +
           " up to " + late_or_early(song) + " in track " +
           std::to_string(song.max_shift_track) + "; first heard at " + place_text(song.first_place) + " of track " +
           std::to_string(song.first_heard_track) + unmatched;
  } else if (song.unpaired != 0) {
    // The unmatched first; the rest as they are.
    out += unmatched.substr(2) + "; the others " + within;
  } else {
    out += within;
  }
  out += "\n";
  if (mended_from) {
    // These are the changes found in the conversion made without mending, so each one is a place
    // that the mending dealt with. The callback returns false once 20 lines are out, which ends
    // the walk, and the line after it counts the rest.
    const SongChanges& mended = mended_from->changes;
    size_t listed = 0;
    mended.each([&](const Change& c) {
      out += "mended: " + change_line(c, song.timebase, true) + "\n";
      return ++listed < LISTED;
    });
    if (mended.size() > LISTED) out += "mended: and " + std::to_string(mended.size() - LISTED) + " more places\n";
    if (mended.empty()) out += "mended: nothing needed it\n";
  }
  return out;
}

namespace {

// Writes a whole JSON array, "[]" when there are no changes. The callback returns true throughout,
// so the list is not cut short as in the text report. Key names go in without escaping, as they
// are made of letters, "#", digits and a minus sign.
void put_changes(ReportOut& out, const SongChanges& changes) {
  out.put("[");
  bool first = true;
  changes.each([&](const Change& c) {
    if (!first) out.put(", ");
    first = false;
    out.put("{\"track\": ");
    out.put(std::to_string(c.track));
    out.put(", \"measure\": ");
    out.put(std::to_string(c.place.measure));
    out.put(", \"beat\": ");
    out.put(std::to_string(c.place.beat));
    out.put(", \"key\": ");
    out.put(std::to_string(c.key));
    out.put(", \"key_name\": \"");
    out.put(key_name(c.key));
    out.put("\", \"kind\": \"");
    out.put(kind_name(c.kind));
    out.put("\", \"shift\": ");
    out.put(json_time(c.shift));
    out.put(", \"cause\": \"");
    out.put(cause_name(c.cause));
    out.put("\"}");
    return true;
  });
  out.put("]");
}

// Leaves the object and its "tracks" array open. put_track calls must follow, then put_close,
// which ends both; any other order gives broken JSON.
void put_open(ReportOut& out, int timebase) {
  out.put("{\"timebase\": " + std::to_string(timebase) + ", \"tracks\": [");
}

// One track's object, after ", " but for the first; with `notes`, its
// measures and every note, which only a track still holding its timelines has.
void put_track(ReportOut& out, const TrackComparison& t, bool first, bool notes, int64_t scale) {
  out.put((first ? "" : ", ") + std::string("{\"track\": ") + std::to_string(t.track) +
          ", \"notes\": " + std::to_string(t.notes) + ", \"commands\": " + std::to_string(t.commands) +
          ", \"start_shift\": " + json_range(t.start) + ", \"end_shift\": " + json_range(t.end) +
          ", \"longer\": " + std::to_string(t.longer) + ", \"shorter\": " + std::to_string(t.shorter) +
          ", \"unpaired\": " + std::to_string(t.unpaired) +
          ", \"moved\": " + std::to_string(t.moved_notes + t.moved_cues) +
          ", \"first_heard\": " + json_place(t.first_place, 0) + ", \"added\": " + std::to_string(t.added) +
          ", \"missing\": " + std::to_string(t.missing));
  if (notes) {
    out.put(", \"measures\": [");
    // Input times are multiplied by `scale`, which turns an input tick into 48ths of a tick at the
    // new timebase, so that they can be set beside the converted times.
    for (size_t m = 0; m < t.input.measure_ends.size(); ++m) {
      if (m) out.put(", ");
      out.put(json_time(scale * t.input.measure_ends[m]));
    }
    out.put("], \"note_list\": [");
    for (size_t n = 0; n < t.pairs.size(); ++n) {
      const NotePair& p = t.pairs[n];
      // Key and velocity come from the input's sound where there is one, else from the converted
      // one. A negative index means no sound on that side, so at least one of the two must be 0 or
      // more.
      const Sound& any = p.input >= 0 ? t.input.sounds[p.input] : t.converted.sounds[p.converted];
      if (n) out.put(", ");
      out.put("[");
      out.put(std::to_string(any.key));
      out.put(", ");
      out.put(std::to_string(any.velocity));
      out.put(", ");
      if (p.input >= 0) {
        out.put(json_time(scale * t.input.sounds[p.input].start));
        out.put(", ");
        out.put(json_time(scale * t.input.sounds[p.input].end));
      } else {
        out.put("null, null");
      }
      out.put(", ");
      if (p.converted >= 0) {
        const Sound& c = t.converted.sounds[p.converted];
        // Converted times are already in ticks of the new timebase and need only the step to
        // 48ths, not `scale`.
        out.put(json_time(PER_TICK * c.start));
        out.put(", ");
        out.put(json_time(PER_TICK * c.end));
      } else {
        out.put("null, null");
      }
      out.put("]");
    }
    out.put("]");
  }
  out.put("}");
}

// Ends the tracks array and writes what is known only once the tracks are compared. With no shift,
// the milliseconds are 0 and the tempo is null, since no place has the largest shift. It also
// calls finish, so the last piece is handed over here and nothing may be put after it.
void put_close(ReportOut& out, const SongComparison& song, const SongComparison* mended_from) {
  out.put("], \"verdict\": \"" + std::string(verdict_name(song.verdict)) + "\", \"max_shift\": " +
          json_time(song.max_shift) + ", \"max_shift_track\": " + track_or_null(song.max_shift_track) +
          ", \"max_shift_ms\": " + (song.max_shift == 0 ? std::string("0") : ms_text(song.max_shift_ms)) +
          ", \"max_shift_bpm\": " + (song.max_shift == 0 ? std::string("null") : std::to_string(song.max_shift_bpm)) +
          ", \"input_timebase\": " + std::to_string(song.input_timebase) +
          ", \"moved\": " + std::to_string(song.moved_notes + song.moved_cues) +
          ", \"unpaired\": " + std::to_string(song.unpaired) +
          ", \"first_heard\": " + json_place(song.first_place, song.first_heard_track) +
          ", \"added\": " + std::to_string(song.added) + ", \"missing\": " + std::to_string(song.missing) +
          ", \"too_large\": " + (song.verdict == Verdict::unchecked ? "true" : "false") +
          ", \"summary\": " + json_string(song.verdict == Verdict::changed ? changed_text(song) : "") +
          ", \"changes\": ");
  put_changes(out, song.changes);
  if (mended_from) {
    out.put(", \"mended\": ");
    put_changes(out, mended_from->changes);
  }
  out.put("}\n");
  out.finish();
}

}  // namespace

// Without `give`, the text just grows, which report_json relies on. With it, the whole buffer goes
// once it reaches `chunk`; a piece is never split, so what is handed over can be longer than that.
void ReportOut::put(std::string_view piece) {
  text.append(piece);
  if (give && text.size() >= chunk) hand_over();
}

// Makes no call when nothing is left, so the receiver does not get an empty piece. Without `give`,
// the text stays for the caller to take.
void ReportOut::finish() {
  if (give && !text.empty()) hand_over();
}

// The text is cleared right after the call, so the receiver must write or copy it before returning
// rather than keep the reference.
void ReportOut::hand_over() {
  give(text);
  text.clear();
}

void write_report_json(ReportOut& out, const SongComparison& song, const SongComparison* mended_from) {
  put_open(out, song.timebase);
  // Going from timebase 48 to 60 this is 48 * 60 / 48 = 60: one input tick is 60 48ths, or 1.25
  // ticks, of the new timebase. The input timebase must not be 0.
  const int64_t scale = PER_TICK * song.timebase / song.input_timebase;
  for (size_t k = 0; k < song.tracks.size(); ++k) put_track(out, song.tracks[k], k == 0, false, scale);
  put_close(out, song, mended_from);
}

// With no `give` set, the report stays whole in `out.text`, which is then moved out instead of
// copied.
std::string report_json(const SongComparison& song, const SongComparison* mended_from) {
  ReportOut out;
  write_report_json(out, song, mended_from);
  return std::move(out.text);
}

SongComparison compare_writing_notes(ReportOut& out, std::span<const uint8_t> input,
                                     std::span<const uint8_t> converted, int timebase, int input_timebase,
                                     const SongComparison* mended_from, size_t budget) {
  put_open(out, timebase);
  const int64_t scale = PER_TICK * timebase / input_timebase;
  bool first = true;
  // Each track is written inside the callback, while its pairs and timelines are at hand. `first`
  // lives outside the callback because it must carry over from one track to the next to place the
  // commas.
  SongComparison song = compare_songs(input, converted, timebase, input_timebase, budget, [&](TrackComparison& t) {
    put_track(out, t, first, true, scale);
    first = false;
  });
  put_close(out, song, mended_from);
  return song;
}

namespace {

// The index of the finest exact trial; -1: none.
int finest_exact(const std::vector<TimebaseTrial>& trials) {
  // Looks at converted trials with an exact verdict only. The comparison is strict, so of two
  // trials at the same timebase the earlier one is kept, and the order of the trials does not
  // matter otherwise.
  int finest = -1;
  for (size_t k = 0; k < trials.size(); ++k) {
    if (trials[k].converted && trials[k].comparison.verdict == Verdict::exact &&
        (finest < 0 || trials[k].timebase > trials[static_cast<size_t>(finest)].timebase)) {
      finest = static_cast<int>(k);
    }
  }
  return finest;
}

// The verdict in a few words: "exact", "within rounding", or what moved and
// what is unmatched.
std::string short_verdict(const SongComparison& song) {
  std::string s;
  if (song.verdict == Verdict::unchecked) return too_large_text(song);
  if (song.verdict == Verdict::changed) {
    // Uses the counts alone and not changed_text, which takes its example from the list of
    // changes: converted_trial has emptied that list by now.
    s = "changed: " + change_counts(song);
  } else if (song.verdict == Verdict::drifts) {
    s = sound_at_another_time(song.moved_notes, song.moved_cues);
  }
  std::string unmatched = unmatched_text(0, song.unpaired - song.unpaired_notes);
  // The leading "; " is dropped when the unmatched events open the text and kept when they follow
  // the counts. If the text is still empty, the verdict alone chooses between "exact" and "within
  // rounding".
  if (!unmatched.empty()) s += s.empty() ? unmatched.substr(2) : unmatched;
  if (!s.empty()) return s;
  return song.verdict == Verdict::exact ? "exact" : "within rounding";
}

}  // namespace

TimebaseTrial converted_trial(std::span<const uint8_t> input, int input_timebase, int timebase,
                              std::span<const uint8_t> song) {
  TimebaseTrial trial;
  trial.timebase = timebase;
  trial.converted = true;
  trial.size = song.size();
  // Only the song's lines are printed, and the number of changes: each
  // track's given back once counted.
  trial.comparison = compare_songs(input, song, timebase, input_timebase, 0, [&trial](TrackComparison& t) {
    // The count must be taken before the list is released on the next line; `changes` adds up over
    // the tracks.
    trial.changes += t.changes.size();
    t.changes = {};
  });
  // Dropped only after the comparison has returned, when its song-level totals are complete. From
  // here on the trial answers for totals, not for single tracks or changes.
  trial.comparison.tracks = {};
  trial.comparison.changes = {};
  return trial;
}

std::string timebases_text(int input_timebase, const std::vector<TimebaseTrial>& trials) {
  // -1 when no trial is exact, which matches no index below, so that no line is marked.
  const int finest = finest_exact(trials);
  std::string out = read_at(input_timebase);
  for (size_t k = 0; k < trials.size(); ++k) {
    const TimebaseTrial& trial = trials[k];
    out += "-t" + std::to_string(trial.timebase) + ": ";
    if (!trial.converted) {
      out += "does not fit: " + trial.why + "\n";
      continue;
    }
    const SongComparison& c = trial.comparison;
    out += "fits, " + std::to_string(trial.size) + " bytes; " + short_verdict(c);
    // Left out for an unchecked song, which was not compared and has no largest shift to give.
    if (c.verdict != Verdict::unchecked) out += "; largest shift " + signed_shift(c.max_shift, trial.timebase);
    if (static_cast<int>(k) == finest) out += "; the finest exact timebase";
    out += "\n";
  }
  return out;
}

std::string timebases_json(int input_timebase, const std::vector<TimebaseTrial>& trials) {
  const int finest = finest_exact(trials);
  std::string out = "{\"input_timebase\": " + std::to_string(input_timebase) + ", \"timebases\": [";
  for (size_t k = 0; k < trials.size(); ++k) {
    const TimebaseTrial& trial = trials[k];
    if (k) out += ", ";
    out += "{\"timebase\": " + std::to_string(trial.timebase) + ", \"fits\": ";
    if (!trial.converted) {
      // A trial that did not convert has no comparison or size worth printing, so its object
      // closes here with the reason alone.
      out += "false, \"why\": " + json_string(trial.why) + "}";
      continue;
    }
    const SongComparison& c = trial.comparison;
    out += "true, \"size\": " + std::to_string(trial.size) + ", \"verdict\": \"" + verdict_name(c.verdict) +
           "\", \"max_shift\": " + json_time(c.max_shift) + ", \"max_shift_track\": " +
           track_or_null(c.max_shift_track) + ", \"moved\": " + std::to_string(c.moved_notes + c.moved_cues) +
           ", \"unpaired\": " + std::to_string(c.unpaired) + ", \"added\": " + std::to_string(c.added) +
           ", \"missing\": " + std::to_string(c.missing) +
           ", \"changes\": " + std::to_string(trial.changes) +
           ", \"finest_exact\": " + (static_cast<int>(k) == finest ? "true" : "false") +
           ", \"too_large\": " + (c.verdict == Verdict::unchecked ? "true" : "false") + "}";
  }
  out += "], \"finest_exact\": ";
  // Gives the timebase itself, not its index in the list, or null when no trial is exact.
  out += finest < 0 ? "null" : std::to_string(trials[static_cast<size_t>(finest)].timebase);
  out += "}\n";
  return out;
}

}  // namespace zanto

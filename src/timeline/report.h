// The comparison of a conversion as text: an English report of one line per
// track and one for the song, or the same as one JSON object; and the table of
// every timebase a song can go to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "timeline/compare.h"

namespace zanto {

// A first line naming the song's own timebase where it is not 48, "track
// N: ..." lines, then the song's line: "song: exact", "song: within N
// ticks", or what sounds at another time (how many notes, the largest shift
// and where it is first heard) and what starts without a match; or, for a
// song that plays out to more events than its comparison's budget, the one
// line "song: too large to compare: ...".
// Under each track line, its changes as a listener hears them ("  measure 1,
// beat 3, key B1: a strike added (struck again while it sounds)"), at most
// 20; the song's line "changed: ..." when a strike is added or missing. With
// `mended_from` (the comparison of the same song converted without --mend),
// one "mended: ..." line for each place the mending changed.
std::string report_text(const SongComparison& song, const SongComparison* mended_from = nullptr);

// Where a report is written as it is made: its text gathers in `text`,
// and with `give` set, is handed to it each time it passes `chunk` bytes and
// at the end, so that a report of megabytes need not be held whole.
struct ReportOut {
  std::string text;
  std::function<void(const std::string&)> give;
  size_t chunk = size_t{1} << 16;
  void put(std::string_view piece);
  void finish();  // what is left handed over

 private:
  void hand_over();
};

// {"timebase", "tracks": [{"track", "notes", "commands", "start_shift",
// "end_shift", "longer", "shorter", "unpaired", "moved", "first_heard",
// "added", "missing"}], "verdict", "max_shift", "max_shift_track",
// "max_shift_ms", "max_shift_bpm", "input_timebase", "moved", "unpaired",
// "first_heard", "added", "missing", "too_large", "summary" (the song line's
// "changed: ..." or ""), "changes": [{"track", "measure", "beat", "key",
// "key_name", "kind" (added, missing, starts, ends), "shift", "cause"
// (restruck, structure, chord, unknown)}]}, ticks as numbers; with
// `mended_from`, "mended" lists the places mended the same way. Too large to
// compare, "tracks" is empty and "verdict" "unchecked".
void write_report_json(ReportOut& out, const SongComparison& song, const SongComparison* mended_from = nullptr);
std::string report_json(const SongComparison& song, const SongComparison* mended_from = nullptr);

// The comparison of compare_songs, with the same JSON written to `out` as it
// goes, every track also holding "measures" (the input's measure ends at the
// new timebase) and "note_list", one [key, velocity, input start, input end,
// converted start, converted end] per note, null on the side where a note
// has no match: each track's part written as soon as it is compared, so that
// one track's timelines are held at a time.
SongComparison compare_writing_notes(ReportOut& out, std::span<const uint8_t> input,
                                     std::span<const uint8_t> converted, int timebase, int input_timebase = 48,
                                     const SongComparison* mended_from = nullptr, size_t budget = 0);

// The name of a key, C4 = 60: "B1" for 35, "C#-1" for 1.
std::string key_name(int key);

// One timebase a song was tried at: the converted song's size and what its
// comparison says of the whole song, or why it could not be made (the
// conversion's message in English).
struct TimebaseTrial {
  int timebase = 0;
  bool converted = false;
  size_t size = 0;            // when converted: the converted song's bytes
  SongComparison comparison;  // when converted: the song's lines (no tracks, no list of changes)
  size_t changes = 0;         // when converted: how many changes the comparison found
  std::string why;            // when not
};

// The trial of `input` converted to `timebase` as `song`: compared at once,
// keeping only the song's lines, so that a table holds one converted song and
// one comparison at a time.
TimebaseTrial converted_trial(std::span<const uint8_t> input, int input_timebase, int timebase,
                              std::span<const uint8_t> song);

// The line of the song's own timebase as report_text has it, then one line
// per trial, in the order given: "-tT: fits, N bytes; verdict;
// largest shift S ticks", the finest exact one marked, "-tT: fits, N bytes;
// too large to compare: ...", or "-tT: does not fit: why".
std::string timebases_text(int input_timebase, const std::vector<TimebaseTrial>& trials);

// {"input_timebase", "timebases": [{"timebase", "fits", "size", "verdict",
// "max_shift", "max_shift_track", "moved", "unpaired", "added", "missing",
// "changes", "finest_exact", "too_large"} or
// {"timebase", "fits": false, "why"}], "finest_exact"}.
std::string timebases_json(int input_timebase, const std::vector<TimebaseTrial>& trials);

// 48ths of a tick as a decimal number of ticks: "100.25", "-1.5", "0";
// with `sign`, a positive value gets a "+".
std::string tick_text(int64_t per_tick_48, bool sign);

// A shift of 48ths of a tick in quarter notes of `timebase`, rounded to the
// nearest (halves away from 0) at two places, or at as many more as show its
// first digit that is not 0: no shift but 0 prints as 0, and every one keeps
// its sign. Zero is "+0"; with `sign` false a positive shift has no "+".
std::string quarters_text(int64_t shift, int timebase, bool sign = true);

}  // namespace zanto

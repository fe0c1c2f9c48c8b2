// Seeded random songs for tests and benchmarks: valid .RCP/.R36 files with
// notes of every step and gate value, chords of step-0 notes, long gates,
// commands, exclusives with continuations, comments, measure ends,
// same-measure references to earlier measures and nested repeats.
#pragma once

#include <cstdint>

#include "support/songs.h"

namespace zt {

struct SongGenOptions {
  uint32_t seed = 1;
  int tracks = 18;               // 18 or 36 (header byte 486)
  int busy_tracks = -1;          // tracks with events, from track 1; the rest hold only their end; -1: all
  // Events of a busy track once its structure is played out, end included:
  // at most this many and no more than 11 fewer (values below 14 give up to 14).
  int events_per_track = 100;
  int max_expanded_events = 16000;  // cap on events_per_track
  bool same_measure = true;      // same-measure references
  bool repeats = true;           // repeat brackets, nested up to three deep, counts 0 to 4
  int long_gate_percent = 20;    // share of notes whose gate outlasts their step
  int chord_percent = 10;        // share of events that begin a chord of step-0 notes
  int command_percent = 10;      // share of commands, exclusives, comments and control events
  int max_step = 255;            // largest step byte of notes and commands
  int max_gate = 255;            // largest gate byte of notes
  // Keeps clear of the conversion's intended differences from the exact
  // timeline: no key is struck again while it still sounds (at 48 ticks and
  // in the rounded timelines of 60 and 120), and no chord note waits on a
  // longer note that is split into pieces. Gates are shortened until so.
  bool steer = true;
};

// The whole song file; the same options always give the same bytes.
Bytes generate_song(const SongGenOptions& options);

}  // namespace zt

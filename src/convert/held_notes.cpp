#include "convert/held_notes.h"

#include "convert/workspace.h"
#include "song/song_format.h"

namespace zanto {

HeldQueue held_queue;

namespace {

// Held notes wait on a ring of chains by the tick they are next due at: the
// ticks of pieces since their last write reach 255 at that tick. Every due
// tick lies less than 255 ticks past the clock, so a tick's slot of the ring
// holds only the notes due at that very tick. Chains run through link_buf in
// index order.
constexpr int RING = 256;
int16_t due_at[RING];
uint64_t occupied[RING / 64];  // bit s: slot s holds a chain
int& on_ring = held_queue.on_ring;
int16_t& defer_head = held_queue.defer_head;
int16_t& defer_tail = held_queue.defer_tail;
int32_t& clock = held_queue.clock;
// Index of the track's end of track.
int track_end = 0;
// Where the look-ahead's last search ended. Its target, the time written so
// far plus 255, only grows while a track is written, so the next search
// starts there.
int ahead_from = 0;

void put_on_ring(int i, int32_t due) {
  const int slot = static_cast<int>(due & (RING - 1));
  occupied[slot / 64] |= uint64_t{1} << (slot % 64);
  int16_t* at = &due_at[slot];
  while (*at >= 0 && *at < i) at = &link_buf[*at];
  link_buf[i] = *at;
  *at = static_cast<int16_t>(i);
  ++on_ring;
}

// The two chains as one, in index order.
int16_t merge(int16_t a, int16_t b) {
  int16_t head = -1;
  int16_t* tail = &head;
  while (a >= 0 && b >= 0) {
    int16_t& smaller = a < b ? a : b;
    *tail = smaller;
    tail = &link_buf[smaller];
    smaller = link_buf[smaller];
  }
  *tail = a >= 0 ? a : b;
  return head;
}

// Takes the chains of slots [first, last] into `due`.
void take_slots(int first, int last, int16_t& due) {
  for (int w = first / 64; w <= last / 64; ++w) {
    uint64_t bits = occupied[w];
    if (w == first / 64) bits &= ~uint64_t{0} << (first % 64);
    if (w == last / 64 && last % 64 != 63) bits &= (uint64_t{1} << (last % 64 + 1)) - 1;
    occupied[w] &= ~bits;
    while (bits != 0) {
      int slot = w * 64 + __builtin_ctzll(bits);
      bits &= bits - 1;
      for (int16_t i = due_at[slot]; i >= 0; i = link_buf[i]) --on_ring;
      due = merge(due, due_at[slot]);
      due_at[slot] = -1;
    }
  }
}

// Takes the notes due from tick `from` (exclusive) to `to`, fewer than 256
// ticks later, as one chain.
int16_t take_due(int32_t from, int32_t to) {
  int16_t due = -1;
  if (to <= from || on_ring == 0) return due;
  const int first = static_cast<int>((from + 1) & (RING - 1));
  const int last = static_cast<int>(to & (RING - 1));
  if (first <= last) {
    take_slots(first, last, due);
  } else {
    take_slots(first, RING - 1, due);
    take_slots(0, last, due);
  }
  return due;
}

// look_ahead_steps(cur), taken at most once per call of continue_held_notes:
// the call changes only entries below cur, and the sum reads none of them.
struct LookAhead {
  int cur;
  int16_t sum = -1;
  int16_t get() {
    if (sum < 0) sum = look_ahead_steps(cur);
    return sum;
  }
};

// The gate of held note i written again before the piece of `cur`: the next
// stretch plus one while more than 255 ticks are left, else the rest.
int16_t held_gate(int i, LookAhead& ahead) {
  if (gate_buf[i] > MAX_GATE) {
    int16_t s = ahead.get();
    gate_buf[i] = static_cast<int16_t>(gate_buf[i] - s);
    return static_cast<int16_t>(s + 1);
  }
  state_buf[i] = STATE_FINISHED;
  return gate_buf[i];
}

// Note i again, at the moment of the piece that follows.
void write_again(TrackOut& out, int i, int16_t gate) {
  uint8_t ev[4] = {ev_buf[i][EV_CODE], 0, static_cast<uint8_t>(gate), ev_buf[i][EV_VELOCITY]};
  emit_event(out, ev);
}

// A deferred note not yet written, before the piece of `cur`: true while it
// stays deferred.
bool continue_deferred(TrackOut& out, int i, int cur, LookAhead& ahead) {
  if (!is_note(ev_buf[cur][EV_CODE]) || gate_buf[i] > gate_buf[cur]) {
    write_again(out, i, held_gate(i, ahead));
    return false;
  }
  if (step_buf[cur] > MAX_PIECE) {
    // Follows the current note piece by piece.
    if (gate_buf[i] > MAX_PIECE) {
      write_again(out, i, TIE_GATE);
      gate_buf[i] = static_cast<int16_t>(gate_buf[i] - MAX_PIECE);
      return true;
    }
    write_again(out, i, static_cast<int16_t>(gate_buf[i] + 1));
    state_buf[i] = STATE_FINISHED;
    return false;
  }
  if (step_buf[cur] >= gate_buf[cur]) {
    write_again(out, i, gate_buf[i]);
    state_buf[i] = STATE_FINISHED;
    return false;
  }
  write_again(out, i, held_gate(i, ahead));
  return false;
}

}  // namespace

void begin_held_notes(int end) {
  ticks_buf[0] = 0;
  for (int j = 0; j < end; ++j) {
    bool timed = !takes_no_time(ev_buf[j][EV_CODE]) && state_buf[j] != STATE_FINISHED;
    ticks_buf[j + 1] = ticks_buf[j] + (timed ? step_buf[j] : 0);
  }
  begin_held_notes_summed(end);
}

void begin_held_notes_summed(int end) {
  for (int16_t& slot : due_at) slot = -1;
  for (uint64_t& bits : occupied) bits = 0;
  on_ring = 0;
  defer_head = defer_tail = -1;
  clock = 0;
  held_count = 0;
  track_end = end;
  ahead_from = 0;
}

void hold_note(int i, int16_t since) {
  held_buf[held_count++] = static_cast<int16_t>(i);
  put_on_ring(i, clock - since + MAX_GATE);
}

void write_waiting_notes(TrackOut& out, int cur, int32_t before) {
  // Written again now, a note is next due 255 ticks after this piece starts.
  const int32_t next_due = before + MAX_GATE;
  LookAhead ahead{cur};
  int16_t due = take_due(before, clock);
  int16_t deferred = defer_head;
  defer_head = defer_tail = -1;
  while (due >= 0 || deferred >= 0) {
    if (due >= 0 && (deferred < 0 || due < deferred)) {
      int i = due;
      due = link_buf[i];
      write_again(out, i, held_gate(i, ahead));
      if (state_buf[i] != STATE_FINISHED) put_on_ring(i, next_due);
      continue;
    }
    int i = deferred;
    deferred = link_buf[i];
    if (continue_deferred(out, i, cur, ahead)) {
      link_buf[i] = -1;
      if (defer_tail < 0) defer_head = static_cast<int16_t>(i);
      else link_buf[defer_tail] = static_cast<int16_t>(i);
      defer_tail = static_cast<int16_t>(i);
    } else if (state_buf[i] != STATE_FINISHED) {
      put_on_ring(i, next_due);
    }
  }
}

int16_t look_ahead_steps(int start) {
  if (start >= track_end) return 0;
  bool timed = !takes_no_time(ev_buf[start][EV_CODE]) && state_buf[start] != STATE_FINISHED;
  const int32_t first = timed ? step_buf[start] : 0;
  // A first step of 255 or more: one piece of 192, and the next one reaches 255.
  if (first >= MAX_GATE) return MAX_PIECE;
  // The events after `start` add their whole steps up to the first, k, that
  // would reach 255; of k only a first piece of 192 may still fit.
  const int32_t from = ticks_buf[start + 1];
  const int32_t target = from + MAX_GATE - first;
  if (ticks_buf[track_end] < target) return static_cast<int16_t>(first + ticks_buf[track_end] - from);
  // The first m from start + 2 on with ticks_buf[m] >= target; k = m - 1.
  int m = ahead_from > start + 2 ? ahead_from : start + 2;
  if (m > start + 2 && ticks_buf[m - 1] >= target) {
    // Asked out of order (not while a track is written): search from the start.
    int lo = start + 2, hi = m - 1;
    while (lo < hi) {
      int mid = lo + (hi - lo) / 2;
      if (ticks_buf[mid] >= target) hi = mid;
      else lo = mid + 1;
    }
    m = lo;
  }
  while (ticks_buf[m] < target) ++m;
  ahead_from = m;
  const int k = m - 1;
  const int32_t sum = first + ticks_buf[k] - from;
  const int32_t step_k = ticks_buf[k + 1] - ticks_buf[k];
  return static_cast<int16_t>(step_k > MAX_PIECE && sum + MAX_PIECE < MAX_GATE ? sum + MAX_PIECE : sum);
}

}  // namespace zanto

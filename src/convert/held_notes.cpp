#include "convert/held_notes.h"

#include "convert/workspace.h"
#include "song/song_format.h"

namespace zanto {

namespace {

// Held notes wait on a ring of chains by the tick they are next due at: the
// ticks of pieces since their last write reach 255 at that tick. Every due
// tick lies less than 255 ticks past the clock, so a tick's slot of the ring
// holds only the notes due at that very tick. Chains run through link_buf in
// index order. The look-ahead's target, the time written so far plus 255,
// only grows while a track is written, so each search starts where the last
// one ended (ahead_from).
constexpr int RING = HELD_RING;

void put_on_ring(Workspace& w, int i, int32_t due) {
  HeldQueue& q = w.held_queue;
  const int slot = static_cast<int>(due & (RING - 1));
  q.occupied[slot / 64] |= uint64_t{1} << (slot % 64);
  int16_t* at = &q.due_at[slot];
  while (*at >= 0 && *at < i) at = &w.link_buf[*at];
  w.link_buf[i] = *at;
  *at = static_cast<int16_t>(i);
  ++q.on_ring;
}

// The two chains as one, in index order.
int16_t merge(Workspace& w, int16_t a, int16_t b) {
  int16_t head = -1;
  int16_t* tail = &head;
  while (a >= 0 && b >= 0) {
    int16_t& smaller = a < b ? a : b;
    *tail = smaller;
    tail = &w.link_buf[smaller];
    smaller = w.link_buf[smaller];
  }
  *tail = a >= 0 ? a : b;
  return head;
}

// Takes the chains of slots [first, last] into `due`.
void take_slots(Workspace& w, int first, int last, int16_t& due) {
  HeldQueue& q = w.held_queue;
  for (int word = first / 64; word <= last / 64; ++word) {
    uint64_t bits = q.occupied[word];
    if (word == first / 64) bits &= ~uint64_t{0} << (first % 64);
    if (word == last / 64 && last % 64 != 63) bits &= (uint64_t{1} << (last % 64 + 1)) - 1;
    q.occupied[word] &= ~bits;
    while (bits != 0) {
      int slot = word * 64 + __builtin_ctzll(bits);
      bits &= bits - 1;
      for (int16_t i = q.due_at[slot]; i >= 0; i = w.link_buf[i]) --q.on_ring;
      due = merge(w, due, q.due_at[slot]);
      q.due_at[slot] = -1;
    }
  }
}

// Takes the notes due from tick `from` (exclusive) to `to`, fewer than 256
// ticks later, as one chain.
int16_t take_due(Workspace& w, int32_t from, int32_t to) {
  HeldQueue& q = w.held_queue;
  int16_t due = -1;
  if (to <= from || q.on_ring == 0) return due;
  const int first = static_cast<int>((from + 1) & (RING - 1));
  const int last = static_cast<int>(to & (RING - 1));
  if (first <= last) {
    take_slots(w, first, last, due);
  } else {
    take_slots(w, first, RING - 1, due);
    take_slots(w, 0, last, due);
  }
  return due;
}

// look_ahead_steps(w, cur), taken at most once per call of continue_held_notes:
// the call changes only entries below cur, and the sum reads none of them.
struct LookAhead {
  Workspace& w;
  int cur;
  int16_t sum = -1;
  int16_t get() {
    if (sum < 0) sum = look_ahead_steps(w, cur);
    return sum;
  }
};

// The gate of held note i written again before the piece of `cur`: the next
// stretch plus one while more than 255 ticks are left, else the rest.
int16_t held_gate(Workspace& w, int i, LookAhead& ahead) {
  if (w.gate_buf[i] > MAX_GATE) {
    int16_t s = ahead.get();
    w.gate_buf[i] = static_cast<int16_t>(w.gate_buf[i] - s);
    return static_cast<int16_t>(s + 1);
  }
  w.state_buf[i] = STATE_FINISHED;
  return w.gate_buf[i];
}

// Note i again, at the moment of the piece that follows.
void write_again(Workspace& w, TrackOut& out, int i, int16_t gate) {
  uint8_t ev[4] = {w.ev_buf[i][EV_CODE], 0, static_cast<uint8_t>(gate), w.ev_buf[i][EV_VELOCITY]};
  emit_event(out, ev);
}

// A deferred note not yet written, before the piece of `cur`: true while it
// stays deferred.
bool continue_deferred(Workspace& w, TrackOut& out, int i, int cur, LookAhead& ahead) {
  if (!is_note(w.ev_buf[cur][EV_CODE]) || w.gate_buf[i] > w.gate_buf[cur]) {
    write_again(w, out, i, held_gate(w, i, ahead));
    return false;
  }
  if (w.step_buf[cur] > MAX_PIECE) {
    // Follows the current note piece by piece.
    if (w.gate_buf[i] > MAX_PIECE) {
      write_again(w, out, i, TIE_GATE);
      w.gate_buf[i] = static_cast<int16_t>(w.gate_buf[i] - MAX_PIECE);
      return true;
    }
    // The old tool sounds this last piece one tick longer; mended, the note
    // keeps its own length.
    write_again(w, out, i, static_cast<int16_t>(w.mend ? w.gate_buf[i] : w.gate_buf[i] + 1));
    w.state_buf[i] = STATE_FINISHED;
    return false;
  }
  if (w.step_buf[cur] >= w.gate_buf[cur]) {
    write_again(w, out, i, w.gate_buf[i]);
    w.state_buf[i] = STATE_FINISHED;
    return false;
  }
  write_again(w, out, i, held_gate(w, i, ahead));
  return false;
}

}  // namespace

void begin_held_notes(Workspace& w, int end) {
  w.ticks_buf[0] = 0;
  for (int j = 0; j < end; ++j) {
    bool timed = !takes_no_time(w.ev_buf[j][EV_CODE]) && w.state_buf[j] != STATE_FINISHED;
    w.ticks_buf[j + 1] = w.ticks_buf[j] + (timed ? w.step_buf[j] : 0);
  }
  begin_held_notes_summed(w, end);
}

void begin_held_notes_summed(Workspace& w, int end) {
  HeldQueue& q = w.held_queue;
  for (int16_t& slot : q.due_at) slot = -1;
  for (uint64_t& bits : q.occupied) bits = 0;
  q.on_ring = 0;
  q.defer_head = q.defer_tail = -1;
  q.clock = 0;
  w.held_count = 0;
  q.track_end = end;
  q.ahead_from = 0;
  for (int16_t& k : w.key_note) k = -1;
}

void hold_note(Workspace& w, int i, int16_t since) {
  HeldQueue& q = w.held_queue;
  w.held_buf[w.held_count++] = static_cast<int16_t>(i);
  put_on_ring(w, i, q.clock - since + MAX_GATE);
}

void write_waiting_notes(Workspace& w, TrackOut& out, int cur, int32_t before) {
  HeldQueue& q = w.held_queue;
  // Written again now, a note is next due 255 ticks after this piece starts.
  const int32_t next_due = before + MAX_GATE;
  LookAhead ahead{w, cur};
  int16_t due = take_due(w, before, q.clock);
  int16_t deferred = q.defer_head;
  q.defer_head = q.defer_tail = -1;
  while (due >= 0 || deferred >= 0) {
    if (due >= 0 && (deferred < 0 || due < deferred)) {
      int i = due;
      due = w.link_buf[i];
      if (w.state_buf[i] == STATE_FINISHED) continue;  // ended by a later strike of its key (--mend)
      write_again(w, out, i, held_gate(w, i, ahead));
      if (w.state_buf[i] != STATE_FINISHED) put_on_ring(w, i, next_due);
      continue;
    }
    int i = deferred;
    deferred = w.link_buf[i];
    const bool following = continue_deferred(w, out, i, cur, ahead);
    if (w.mend) strike_key(w, i);
    if (following) {
      w.link_buf[i] = -1;
      if (q.defer_tail < 0) q.defer_head = static_cast<int16_t>(i);
      else w.link_buf[q.defer_tail] = static_cast<int16_t>(i);
      q.defer_tail = static_cast<int16_t>(i);
    } else if (w.state_buf[i] != STATE_FINISHED) {
      put_on_ring(w, i, next_due);
    }
  }
}

void strike_key(Workspace& w, int j) {
  int16_t& latest = w.key_note[w.ev_buf[j][EV_CODE]];
  const int i = latest;
  // First writes come in index order (deferred notes before the event whose
  // piece they precede), so a note no later than the latest is one written
  // again, which struck already.
  if (j <= i) return;
  latest = static_cast<int16_t>(j);
  if (i < 0 || w.state_buf[i] == STATE_FINISHED) return;
  bool following = false;  // deferred, written again before every piece of a longer note
  for (int16_t d = w.held_queue.defer_head; d >= 0 && !following; d = w.link_buf[d]) following = d == i;
  if (following) {
    // Each of its pieces comes before j's at the same moment, so j's gate
    // wins while j lasts; it must not outlast j.
    if (w.gate_buf[i] > w.gate_buf[j]) w.gate_buf[i] = w.gate_buf[j];
  } else {
    w.state_buf[i] = STATE_FINISHED;
  }
}

int16_t look_ahead_steps(Workspace& w, int start) {
  HeldQueue& q = w.held_queue;
  if (start >= q.track_end) return 0;
  bool timed = !takes_no_time(w.ev_buf[start][EV_CODE]) && w.state_buf[start] != STATE_FINISHED;
  const int32_t first = timed ? w.step_buf[start] : 0;
  // A first step of 255 or more: one piece of 192, and the next one reaches 255.
  if (first >= MAX_GATE) return MAX_PIECE;
  // The events after `start` add their whole steps up to the first, k, that
  // would reach 255; of k only a first piece of 192 may still fit.
  const int32_t from = w.ticks_buf[start + 1];
  const int32_t target = from + MAX_GATE - first;
  if (w.ticks_buf[q.track_end] < target) return static_cast<int16_t>(first + w.ticks_buf[q.track_end] - from);
  // The first m from start + 2 on with w.ticks_buf[m] >= target; k = m - 1.
  int m = q.ahead_from > start + 2 ? q.ahead_from : start + 2;
  if (m > start + 2 && w.ticks_buf[m - 1] >= target) {
    // Asked out of order (not while a track is written): search from the start.
    int lo = start + 2, hi = m - 1;
    while (lo < hi) {
      int mid = lo + (hi - lo) / 2;
      if (w.ticks_buf[mid] >= target) hi = mid;
      else lo = mid + 1;
    }
    m = lo;
  }
  while (w.ticks_buf[m] < target) ++m;
  q.ahead_from = m;
  const int k = m - 1;
  const int32_t sum = first + w.ticks_buf[k] - from;
  const int32_t step_k = w.ticks_buf[k + 1] - w.ticks_buf[k];
  return static_cast<int16_t>(step_k > MAX_PIECE && sum + MAX_PIECE < MAX_GATE ? sum + MAX_PIECE : sum);
}

}  // namespace zanto

/*
 * Writes what a folder run shows: the progress line, a line or a JSON object for a song, and the
 * closing summary. ProgressLine carries the state between calls: progress_start fills it,
 * progress_draw marks the line as drawn, and print_song_line and print_summary take it away
 * through progress_clear before they print. The counts come from the caller, and nothing here
 * locks.
 */
#include "driver/batch_print.h"

#include <cstdio>

#include "common/json.h"
#include "common/messages.h"
#include "platform/console.h"
#include "timeline/report.h"

namespace zanto {

namespace {

// The shortest time between two redraws that are not forced by now_too.
constexpr auto REDRAW = std::chrono::milliseconds(100);

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

const char* outcome_name(Outcome o) {
  switch (o) {
    case Outcome::converted: return "converted";
    case Outcome::skipped: return "skipped";
    case Outcome::failed: return "failed";
  }
  return "failed";
}

// Two digits for each byte, high half first: the byte 0x83 gives 8 and 3, so "83". The loop
// variable is unsigned because a negative char would index outside the digits.
std::string hex_of(const std::string& text) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : text) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

// ",\"KEY\":NAME", and the name's bytes beside it when it is not UTF-8.
std::string name_fields(const char* key, const std::string& name) {
  std::string fields = ",\"" + std::string(key) + "\":" + json_string(name);
  if (!is_utf8(name)) fields += ",\"" + std::string(key) + "_bytes\":\"" + hex_of(name) + "\"";
  return fields;
}

}  // namespace

ProgressLine progress_start(const BatchArgs& args) {
  ProgressLine p;
  p.quiet = args.quiet;
  p.out_dir = args.out_dir;
  // With this off progress_draw returns at once, so drawn stays false and progress_clear writes no
  // escape codes into a redirected stream.
  p.on = console_err_is_terminal() && !args.quiet;
  p.start = std::chrono::steady_clock::now();
  p.last = p.start - REDRAW;  // the first song done shows the line
  return p;
}

void progress_draw(ProgressLine& p, const BatchCounts& counts, bool now_too) {
  if (!p.on) return;
  const auto now = std::chrono::steady_clock::now();
  // A call 50 ms after the last drawing returns here; the next call past 100 ms shows the counts
  // as they are then.
  if (!now_too && now - p.last < REDRAW) return;
  p.last = now;
  const long done = counts.converted + counts.skipped + counts.failed;
  const double elapsed = seconds_since(p.start);
  // A clock that has not moved gives rate 0 instead of a division by zero, and rate 0 also leaves
  // out the time left below.
  const double rate = elapsed > 0 ? done / elapsed : 0;
  const bool english = console_err_speaks_english();
  char line[160];
  int n = std::snprintf(line, sizeof line, english ? "%ld/%ld%s songs, %.0f songs/s" : msg::batch_progress, done,
                        counts.found, counts.walking ? "+" : "", rate);
  // The time left needs a final total, so it waits until the walk is over. snprintf answers the
  // length it wanted, so n below the buffer size means the text was not cut and line + n is its
  // end.
  if (!counts.walking && rate > 0 && n > 0 && n < static_cast<int>(sizeof line)) {
    // Rounded to the nearest second: 300 found, 75 done at 2.5 songs a second leave 225 / 2.5 = 90
    // seconds, shown as 1:30.
    const long left = static_cast<long>((counts.found - done) / rate + 0.5);
    std::snprintf(line + n, sizeof line - static_cast<size_t>(n), english ? ", %ld:%02ld left" : msg::batch_progress_left,
                  left / 60, left % 60);
  }
  std::string drawn = "\r";
  drawn += line;
  // Erases from the cursor to the end of the line, or the tail of a longer earlier drawing would
  // stay visible.
  drawn += "\033[K";
  console_put_err({ConsolePiece{drawn, true}});
  p.drawn = true;
}

void progress_clear(ProgressLine& p) {
  if (!p.drawn) return;
  console_err("\r\033[K");
  p.drawn = false;
}

void print_song_line(ProgressLine& p, const SongResult& r) {
  // Returns before the progress line is cleared, so a skipped song under -q leaves it standing.
  if (p.quiet && r.outcome == Outcome::skipped) return;
  progress_clear(p);
  const bool english = console_err_speaks_english();
  // The reason, the program's own text, with the song's name in it kept as
  // given; a reason that names the song needs no name before it.
  const std::string& reason = english ? r.reason_en : r.reason;
  // find would report an empty name at position 0 of any reason, so an empty name is treated as
  // not found.
  const size_t at = r.input.empty() ? std::string::npos : reason.find(r.input);
  if (at == std::string::npos) {
    console_put_err({{r.input, false}, {": " + reason + "\n", !english}});
  } else {
    // The reason is cut around the first place of the name: for the name "A.RCP" and the reason
    // "file A.RCP is short" the pieces are "file ", "A.RCP" and " is short". The name alone always
    // carries false.
    console_put_err({{reason.substr(0, at), !english},
                     {r.input, false},
                     {reason.substr(at + r.input.size()) + "\n", !english}});
  }
}

void print_json_line(const SongResult& r) {
  std::string line = "{";
  // name_fields starts with a comma, which the first field of the object must not have.
  line += name_fields("input", r.input).substr(1);
  line += name_fields("output", r.output);
  line += ",\"status\":\"";
  line += outcome_name(r.outcome);
  line += '"';
  if (r.outcome != Outcome::converted) {
    // The English reason whatever the reader's language, so the JSON reads the same everywhere.
    line += ",\"message\":" + json_string(r.reason_en);
  } else {
    line += ",\"input_timebase\":" + std::to_string(r.input_timebase) +
            ",\"output_timebase\":" + std::to_string(r.output_timebase);
  }
  // Without a report the object is closed and printed whole; with one it stays open until the
  // report has been written after it.
  if (!r.report) {
    line += "}\n";
    console_out("%s", line.c_str());
    return;
  }
  console_out("%s", (line + ",\"report\":").c_str());
  // The report on the same line, printed as it is written: its line breaks
  // lie between its tokens.
  ReportOut out;
  // Dropping the line breaks keeps the song on a single line, which a reader taking one object per
  // line relies on.
  out.give = [](const std::string& piece) {
    std::string kept;
    kept.reserve(piece.size());
    for (char c : piece) {
      if (c != '\n' && c != '\r') kept += c;
    }
    console_out("%s", kept.c_str());
  };
  // The unmended comparison goes along only when the song was mended; otherwise the writer is
  // given null.
  write_report_json(out, r.report->comparison, r.report->mend ? &r.report->unmended : nullptr);
  console_out("%s", "}\n");
}

void print_summary(ProgressLine& p, const BatchCounts& counts, bool json) {
  progress_clear(p);
  char line[200];
  if (counts.stopped) {
    std::snprintf(line, sizeof line,
                  console_err_speaks_english()
                      ? "%ld converted, %ld skipped, %ld failed, %ld not started in %.2f s, outputs in "
                      : msg::batch_summary_stopped,
                  counts.converted, counts.skipped, counts.failed, counts.not_started, seconds_since(p.start));
  } else {
    std::snprintf(line, sizeof line,
                  console_err_speaks_english() ? "%ld converted, %ld skipped, %ld failed in %.2f s, outputs in "
                                               : msg::batch_summary,
                  counts.converted, counts.skipped, counts.failed, seconds_since(p.start));
  }
  // The folder's name is a piece of its own, so its length is not bound by the buffer above and
  // its bytes are marked apart from the program's text.
  const std::vector<ConsolePiece> pieces = {{line, true}, {p.out_dir, false}, {"\n", true}};
  if (json) {
    console_put_err(pieces);
  } else {
    console_put_out(pieces);
  }
}

}  // namespace zanto

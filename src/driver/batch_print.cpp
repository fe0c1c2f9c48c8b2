#include "driver/batch_print.h"

#include <cstdio>

#include "common/messages.h"
#include "platform/console.h"
#include "timeline/report.h"

namespace zanto {

namespace {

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

// The length of the UTF-8 character at `at`: 1 to 4, or 0 when the bytes
// there are none (a stray byte, an overlong form, a surrogate, past U+10FFFF).
size_t utf8_length(const std::string& text, size_t at) {
  const auto byte = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  const unsigned c = byte(at);
  if (c < 0x80) return 1;
  const auto follows = [&](size_t i, unsigned lo = 0x80, unsigned hi = 0xBF) { return byte(i) >= lo && byte(i) <= hi; };
  if (c >= 0xC2 && c <= 0xDF) return follows(at + 1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    const unsigned lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
    return follows(at + 1, lo, hi) && follows(at + 2) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    const unsigned lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
    return follows(at + 1, lo, hi) && follows(at + 2) && follows(at + 3) ? 4 : 0;
  }
  return 0;
}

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
  p.on = console_err_is_terminal() && !args.quiet;
  p.start = std::chrono::steady_clock::now();
  p.last = p.start - REDRAW;  // the first song done shows the line
  return p;
}

void progress_draw(ProgressLine& p, const BatchCounts& counts, bool now_too) {
  if (!p.on) return;
  const auto now = std::chrono::steady_clock::now();
  if (!now_too && now - p.last < REDRAW) return;
  p.last = now;
  const long done = counts.converted + counts.skipped + counts.failed;
  const double elapsed = seconds_since(p.start);
  const double rate = elapsed > 0 ? done / elapsed : 0;
  const bool english = console_err_speaks_english();
  char line[160];
  int n = std::snprintf(line, sizeof line, english ? "%ld/%ld%s songs, %.0f songs/s" : msg::batch_progress, done,
                        counts.found, counts.walking ? "+" : "", rate);
  if (!counts.walking && rate > 0 && n > 0 && n < static_cast<int>(sizeof line)) {
    const long left = static_cast<long>((counts.found - done) / rate + 0.5);
    std::snprintf(line + n, sizeof line - static_cast<size_t>(n), english ? ", %ld:%02ld left" : msg::batch_progress_left,
                  left / 60, left % 60);
  }
  console_put_err({ConsolePiece{"\r" + std::string(line) + "\033[K", true}});
  p.drawn = true;
}

void progress_clear(ProgressLine& p) {
  if (!p.drawn) return;
  console_err("\r\033[K");
  p.drawn = false;
}

void print_song_line(ProgressLine& p, const SongResult& r) {
  if (p.quiet && r.outcome == Outcome::skipped) return;
  progress_clear(p);
  const bool english = console_err_speaks_english();
  // The reason, the program's own text, with the song's name in it kept as
  // given; a reason that names the song needs no name before it.
  const std::string& reason = english ? r.reason_en : r.reason;
  const size_t at = r.input.empty() ? std::string::npos : reason.find(r.input);
  if (at == std::string::npos) {
    console_put_err({{r.input, false}, {": " + reason + "\n", !english}});
  } else {
    console_put_err({{reason.substr(0, at), !english},
                     {r.input, false},
                     {reason.substr(at + r.input.size()) + "\n", !english}});
  }
}

bool is_utf8(const std::string& text) {
  for (size_t at = 0; at < text.size();) {
    const size_t n = utf8_length(text, at);
    if (n == 0) return false;
    at += n;
  }
  return true;
}

std::string json_string(const std::string& text) {
  std::string s = "\"";
  for (size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    const size_t n = utf8_length(text, at);
    if (n == 0) {
      s += "\\ufffd";
      ++at;
    } else if (c == '"' || c == '\\') {
      s += '\\';
      s += static_cast<char>(c);
      ++at;
    } else if (c < 0x20 || c == 0x7F) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      s += esc;
      ++at;
    } else {
      s.append(text, at, n);
      at += n;
    }
  }
  return s + "\"";
}

void print_json_line(const SongResult& r) {
  std::string line = "{" + name_fields("input", r.input).substr(1) + name_fields("output", r.output) +
                     ",\"status\":\"" + outcome_name(r.outcome) + "\"";
  if (r.outcome != Outcome::converted) {
    line += ",\"message\":" + json_string(r.reason_en);
  } else {
    line += ",\"input_timebase\":" + std::to_string(r.input_timebase) +
            ",\"output_timebase\":" + std::to_string(r.output_timebase);
  }
  if (!r.report) {
    line += "}\n";
    console_out("%s", line.c_str());
    return;
  }
  console_out("%s", (line + ",\"report\":").c_str());
  // The report on the same line, printed as it is written: its line breaks
  // lie between its tokens.
  ReportOut out;
  out.give = [](const std::string& piece) {
    std::string kept;
    kept.reserve(piece.size());
    for (char c : piece) {
      if (c != '\n' && c != '\r') kept += c;
    }
    console_out("%s", kept.c_str());
  };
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
  const std::vector<ConsolePiece> pieces = {{line, true}, {p.out_dir, false}, {"\n", true}};
  if (json) {
    console_put_err(pieces);
  } else {
    console_put_out(pieces);
  }
}

}  // namespace zanto

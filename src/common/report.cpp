#include "common/report.h"

#include <cstdio>
#include <vector>

#include "common/english.h"
#include "common/messages.h"
#include "common/timebases.h"
#include "platform/console.h"

namespace zanto {

namespace {

void put(Job& job, bool err, const std::vector<ConsolePiece>& pieces) {
  if (job.log.to_console) {
    if (err) console_put_err(pieces);
    else console_put_out(pieces);
    return;
  }
  for (const ConsolePiece& p : pieces) job.log.bytes += p.bytes;
  job.log.utf8 += console_utf8(pieces);
}

void put_own(Job& job, std::string text) { put(job, false, {ConsolePiece{std::move(text), true}}); }

// The message with %s and %d filled in, the name kept apart from the text.
// A second %s (a refused song's timebase) lists the options its timebase,
// the number, can go to.
std::vector<ConsolePiece> message_pieces(const char* message, const std::string& file, long number) {
  std::vector<ConsolePiece> pieces;
  std::string own;
  bool named = false;
  for (const char* p = message; *p; ++p) {
    if (p[0] == '%' && p[1] == 's' && named) {
      std::string list;
      for (int t : reachable_timebases(static_cast<int>(number))) list += (list.empty() ? "-t" : " -t") + std::to_string(t);
      own += list;
      ++p;
    } else if (p[0] == '%' && p[1] == 's') {
      pieces.push_back({own, true});
      pieces.push_back({file, false});
      own.clear();
      named = true;
      ++p;
    } else if (p[0] == '%' && p[1] == 'd') {
      own += std::to_string(number);
      ++p;
    } else {
      own += *p;
    }
  }
  pieces.push_back({own, true});
  return pieces;
}

// What a Japanese reader at a terminal is told after the message to mend it,
// as the English tells it (`largest`: the largest timebase the song fits at,
// 0 when none is known); nothing where the message tells no fix.
std::vector<ConsolePiece> japanese_fix(const char* message, const std::string& file, int largest) {
  if (message == msg::too_many_events) return {{std::string(msg::fix_too_many_events) + "\n", true}};
  if (message == msg::track_too_large) {
    char text[160];
    std::snprintf(text, sizeof text, msg::fix_largest, largest, largest);
    return {{std::string(largest > 0 ? text : msg::fix_lower) + "\n", true}};
  }
  if (message == msg::tmp_cannot_create) {
    return {{msg::fix_tmp, true}, {file, false}, {std::string(msg::fix_tmp_how) + "\n", true}};
  }
  return {};
}

}  // namespace

void say(Job& job, const char* text) { put_own(job, text); }

void say_line(Job& job, const char* text) { put_own(job, std::string(text) + "\n"); }

void say_named(Job& job, const char* format, const std::string& name) {
  std::string f = format;
  const std::string::size_type at = f.find("%s");
  put(job, false, {ConsolePiece{f.substr(0, at), true}, ConsolePiece{name, false}, ConsolePiece{f.substr(at + 2), true}});
}

int fail(Job& job, const char* message, const std::string& file, long number) {
  if (job.out_of_memory) {
    message = msg::no_memory;
    number = -1;
  }
  std::vector<ConsolePiece> pieces = message_pieces(message, file, number);
  job.failure.message = message;
  job.failure.file = file;
  job.failure.number = number;
  job.failure.text.clear();
  for (const ConsolePiece& p : pieces) job.failure.text += p.bytes;
  job.failure.utf8 = console_utf8(pieces);
  // The English names the song or the output where the failure names no file.
  std::string name = file;
  if (name.empty()) name = english_about_output(message) ? job.output : job.input;
  const int largest = message == msg::track_too_large && job.largest_fitting ? job.largest_fitting(job) : 0;
  job.failure.english = english_fill_largest(english_message(message, name, number), largest);
  // The console prints it in English to a reader of English.
  if (job.log.to_console && console_err_speaks_english()) {
    console_put_err({ConsolePiece{"\n", true}, ConsolePiece{job.failure.english, false}, ConsolePiece{"\n", true}});
  } else {
    if (job.log.to_console && console_err_japanese_terminal()) {
      for (ConsolePiece& p : japanese_fix(message, file, largest)) pieces.push_back(std::move(p));
    }
    put(job, true, pieces);
  }
  return -1;
}

void progress_tag(Job& job, int track) {
  std::string tag = track == 19 ? "\nT00 " : "T00 ";
  tag[tag.size() - 3] = static_cast<char>('0' + track / 10);
  tag[tag.size() - 2] = static_cast<char>('0' + track % 10);
  put_own(job, std::move(tag));
}

}  // namespace zanto

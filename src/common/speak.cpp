/*
 * Passes every text of a conversion through say_pieces, which hands it to the job's console
 * function if there is one, else appends it to the log if that is kept. A failure takes two steps:
 * fail stores it in the job, and log_failure later puts it out as pieces.
 */
#include "common/speak.h"

#include <vector>

#include "common/messages.h"

namespace zanto {

namespace {

void put_own(Job& job, std::string text) { say_pieces(job, false, {ConsolePiece{std::move(text), true}}); }

}  // namespace

void say_pieces(Job& job, bool err, const std::vector<ConsolePiece>& pieces) {
  if (job.log.console) {
    job.log.console(err, pieces);
    return;
  }
  if (!job.log.keep) return;
  for (const ConsolePiece& p : pieces) job.log.bytes += p.bytes;
  job.log.utf8 += console_utf8(pieces);
}

void say(Job& job, const char* text) { put_own(job, text); }

void say_line(Job& job, const char* text) { put_own(job, std::string(text) + "\n"); }

void say_named(Job& job, const char* format, const std::string& name) {
  std::string f = format;
  // The format must hold a %s: in "to %s now" it is found at 3, so the text after it starts at 5.
  const std::string::size_type at = f.find("%s");
  say_pieces(job, false,
             {ConsolePiece{f.substr(0, at), true}, ConsolePiece{name, false}, ConsolePiece{f.substr(at + 2), true}});
}

int fail(Job& job, msg::Id message, const std::string& file, long number) {
  job.failure.message = message;
  job.failure.file = !file.empty() ? file : message_row(message).about_output ? job.output : job.input;
  job.failure.number = number;
  job.failure.largest = 0;
  return -1;
}

void log_failure(Job& job) {
  if (job.failure.message != msg::none) say_pieces(job, true, failure_pieces(job.failure));
}

void progress_tag(Job& job, int track) {
  std::string tag = track == 19 ? "\nT00 " : "T00 ";
  // Counted from the end, the digits are found with or without the leading newline; two digits
  // hold tracks up to 99.
  tag[tag.size() - 3] = static_cast<char>('0' + track / 10);
  tag[tag.size() - 2] = static_cast<char>('0' + track % 10);
  put_own(job, std::move(tag));
}

}  // namespace zanto

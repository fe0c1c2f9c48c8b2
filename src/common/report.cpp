/*
 * Sends what a conversion says to the console, into the job's log or nowhere, and holds its
 * failure as a value until it is told. Texts travel as pieces marked as the program's own or not,
 * which keeps a file name apart from the words around it. A pass records with fail and returns its
 * -1; tell_failure later shows what job.failure holds, and complain does both at once.
 */
#include "common/report.h"

#include <vector>

#include "common/messages.h"
#include "platform/console.h"

namespace zanto {

namespace {

// In the log both streams run together in the order written; err matters only on the console.
void put(Job& job, bool err, const std::vector<ConsolePiece>& pieces) {
  if (job.log.to_console) {
    if (err) console_put_err(pieces);
    else console_put_out(pieces);
    return;
  }
  if (!job.log.keep) return;
  for (const ConsolePiece& p : pieces) job.log.bytes += p.bytes;
  job.log.utf8 += console_utf8(pieces);
}

void put_own(Job& job, std::string text) { put(job, false, {ConsolePiece{std::move(text), true}}); }

}  // namespace

void say(Job& job, const char* text) { put_own(job, text); }

void say_line(Job& job, const char* text) { put_own(job, std::string(text) + "\n"); }

void say_named(Job& job, const char* format, const std::string& name) {
  std::string f = format;
  const std::string::size_type at = f.find("%s");
  put(job, false, {ConsolePiece{f.substr(0, at), true}, ConsolePiece{name, false}, ConsolePiece{f.substr(at + 2), true}});
}

void say_text(Job& job, std::string text) {
  std::vector<ConsolePiece> pieces;
  // push_back moves the piece in, where a braced list would copy its text.
  pieces.push_back(ConsolePiece{std::move(text), false});
  put(job, false, pieces);
}

int fail(Job& job, msg::Id message, const std::string& file, long number) {
  job.failure.message = message;
  job.failure.file = !file.empty() ? file : message_row(message).about_output ? job.output : job.input;
  job.failure.number = number;
  // Clears the advice of an earlier failure, which would otherwise be shown with this one.
  job.failure.largest = 0;
  return -1;
}

void tell_failure(Job& job) {
  if (job.failure.message == msg::none) return;
  // The log gets the Japanese form, whatever the console's reader speaks.
  if (job.log.to_console && console_err_speaks_english()) {
    console_put_err({ConsolePiece{"\n", true}, ConsolePiece{failure_english(job.failure), false},
                     ConsolePiece{"\n", true}});
  } else {
    std::vector<ConsolePiece> pieces = failure_pieces(job.failure);
    // A Japanese reader at a terminal is told the fix too, as the English tells it.
    if (job.log.to_console && console_err_japanese_terminal()) {
      for (ConsolePiece& p : failure_japanese_fix(job.failure)) pieces.push_back(std::move(p));
    }
    put(job, true, pieces);
  }
}

int complain(Job& job, msg::Id message, const std::string& file, long number) {
  fail(job, message, file, number);
  tell_failure(job);
  return -1;
}

void progress_tag(Job& job, int track) {
  std::string tag = track == 19 ? "\nT00 " : "T00 ";
  tag[tag.size() - 3] = static_cast<char>('0' + track / 10);
  tag[tag.size() - 2] = static_cast<char>('0' + track % 10);
  put_own(job, std::move(tag));
}

}  // namespace zanto

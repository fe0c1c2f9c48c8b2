/*
 * Answers the long options that need no song. A table ties an option's name to its summary and its
 * function: run_long_option looks the argument up there and runs the function, while print_help
 * walks the same rows, so a new row is recognized and listed at once. The help text is joined from
 * fixed blocks, these rows and the rows of report_options, then printed in a single console_line
 * call.
 */
#include "driver/long_options.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/banner.h"
#include "driver/options.h"
#include "platform/console.h"

namespace zanto {

namespace {

// Declared ahead of their bodies because the table below holds their addresses, while print_help
// itself loops over that table.
int print_help();
int print_version();

// The long options that answer at once, without a song.
struct InfoOption {
  const char* name;
  const char* summary;  // one line in --help
  int (*run)();
};

constexpr InfoOption info_options[] = {
    {"--help", "print this help and exit", print_help},
    {"--version", "print the version and exit", print_version},
};

// This block ends with its own newline and the blocks joined after it open with an empty line, so
// print_help adds no separators between them. Keep that when editing the text.
constexpr char help_head[] =
    "Usage: zanto [OPTION]... INPUT OUTPUT\n"
    "  or:  zanto --out-dir DIR [--jobs N] [--overwrite] [--report=json]\n"
    "             [OPTION]... SONG_OR_FOLDER...\n"
    "\n"
    "Rescales the timebase of a song of the PC-98 sequencer from 48 ticks per\n"
    "quarter note and writes it as a new song: .RCP files (18 tracks) and .R36\n"
    "files (36 tracks). A song whose header declares another timebase is\n"
    "converted from it at the same speed where the new one is 2 to 10 times it,\n"
    "or 5/2 or 5/4 of it, and refused otherwise.\n"
    "The extension given with a name is replaced: the input is\n"
    "INPUT.RCP when that file exists, else INPUT.R36; the output takes the same\n"
    "extension. OUTPUT may be INPUT; an existing output is replaced only by a\n"
    "complete song.\n"
    "\n"
    "Options, anywhere among the names (each also in upper case, -T480, -RN;\n"
    "an argument after -- is a name even when it starts with -):\n"
    "  -t60 -t96 -t120 -t144 -t192 -t240 -t288 -t336 -t384 -t432 -t480\n"
    "             the new timebase, in ticks per quarter note (without one: 96)\n"
    "  -rn        keep same-measure events and repeat brackets, not expanded\n"
    "\n"
    "zanto --midi [-tN] [-rn] INPUT OUTPUT writes the song as a Standard MIDI File\n"
    "(OUTPUT.mid without an extension), converted to N first with -tN.\n";

constexpr char help_folders[] =
    "\n"
    "Folders, with --out-dir DIR (each value also as --out-dir=DIR):\n"
    "  every .RCP and .R36 file named, and every one in a named folder and its\n"
    "  subfolders (any letter case), is converted in memory into DIR, at the same\n"
    "  path below DIR, the extension in upper case; DIR is made as needed. Other\n"
    "  files in folders are passed over; each output appears complete or not at\n"
    "  all. A progress line on a terminal, a line for each song skipped or failed,\n"
    "  then \"N converted, N skipped, N failed in T s, outputs in DIR\". The words\n"
    "  are the reader's on every stream: English unless the locale is Japanese,\n"
    "  in UTF-8 where the locale's character set is. Exit status 0 when none\n"
    "  failed, else 1; Ctrl+C finishes the songs in flight and exits with 130.\n"
    "  --jobs N      convert N songs at once (default: one per core)\n"
    "  --overwrite   replace an existing output (else it is left and skipped)\n"
    "  --report=json one line of JSON per song on standard output\n"
    "  -q, --quiet   print only the songs that failed and the summary\n"
    "  --midi        write each song as DIR/.../NAME.mid instead (with -tN: converted)\n";

constexpr char help_tail[] =
    "\n"
    "Environment:\n"
    "  TMP        the directory of the work files, with or without a final\n"
    "             separator (TMP=/var/tmp/zanto); a value that names no directory\n"
    "             is a prefix of their paths, used unchanged; unset or empty, the\n"
    "             work files lie in the current directory. They are removed when\n"
    "             the program ends.\n"
    "\n"
    "Exit status: 0 when the song was converted, 1 otherwise.\n"
    "Progress goes to standard output, a failure to standard error as one message:\n"
    "in plain English on a terminal whose locale's language (LC_ALL, LC_MESSAGES,\n"
    "LANG) is not Japanese; otherwise in Japanese, in Shift-JIS, or in UTF-8 on a\n"
    "UTF-8 terminal. A pipe or a file always gets the Japanese bytes.\n"
    "\n"
    "Manual page: man zanto (every message with its meaning in English).\n";

int print_help() {
  std::string text = help_head;
  for (const InfoOption& option : info_options) {
    std::string name = option.name;
    // Pads the name so that the summaries line up: "--help" (6 characters) and "--version" (9)
    // both grow to 11, which with the two leading spaces puts the summary 13 columns in, as in the
    // fixed text. A name of 11 characters or more still gets one space.
    name.resize(std::max<size_t>(name.size() + 1, 11), ' ');
    text += "  " + name + option.summary + "\n";
  }
  // The report options: each row's help is "how to call : what it prints".
  text += "\nReports, printed instead of converting:\n";
  for (int i = 0; i < report_option_count; ++i) {
    const std::string help = report_options[i].help;
    // The first " : " splits a row into its usage line and a description indented by 13 spaces.
    // Without one, find gives npos and substr(0, npos) is the whole help; the second line must
    // then be skipped, since npos + 3 would wrap round to 2 and print a piece of the text again.
    const size_t colon = help.find(" : ");
    text += "  " + help.substr(0, colon) + "\n";
    if (colon != std::string::npos) text += "             " + help.substr(colon + 3) + "\n";
  }
  text += help_folders;
  text += help_tail;
  // Drops the final newline of help_tail, because console_line ends the line itself.
  text.pop_back();
  console_line(text.c_str());
  return 0;
}

int print_version() {
  // The joined string is a temporary that lives until the end of the full expression, so its
  // c_str() stays valid during the call.
  console_line((std::string("zanto ") + VERSION_TEXT).c_str());
  return 0;
}

}  // namespace

// The match is on the whole text and minds letter case. A status from a row is 0, so the caller
// can tell it from the -1 of an unknown option.
int run_long_option(const char* text) {
  for (const InfoOption& option : info_options) {
    if (std::strcmp(text, option.name) == 0) return option.run();
  }
  return -1;
}

}  // namespace zanto

/*
 * Runs the program with --help, --version and near misses of them, and checks the exit status,
 * standard output and standard error of each run.
 */
#include <gtest/gtest.h>

#include "driver/options.h"
#include "support/run.h"
#include "support/songs.h"

namespace {

// The loop variable is unsigned because a plain char may be signed, and a byte of 0x80 or more
// would then be negative and pass.
bool ascii(const std::string& s) {
  for (unsigned char c : s) {
    if (c >= 0x80) return false;
  }
  return true;
}

// --help: how to call the program, in English, on standard output, exit 0.
TEST(LongOptions, HelpTellsHowToCallTheProgram) {
  zt::RunResult r = zt::run_binary({"--help"}, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(ascii(r.out));
  EXPECT_EQ(r.out.rfind("Usage: zanto ", 0), 0u) << r.out;
  EXPECT_EQ(r.out.find("ZANTO.EXE"), std::string::npos) << "no banner";
  for (const char* part : {"-t60", "-t96", "-t120", "-t144", "-t192", "-t240", "-t288", "-t336", "-t384", "-t432",
                           "-t480", "-rn", "--help", "--version", "TMP", "Exit status: 0", "man zanto"}) {
    EXPECT_NE(r.out.find(part), std::string::npos) << part;
  }
  // The space after the name matters: "--report " is not satisfied by the line of "--report=json".
  for (int i = 0; i < zanto::report_option_count; ++i) {
    EXPECT_NE(r.out.find(std::string("  ") + zanto::report_options[i].name + " "), std::string::npos)
        << zanto::report_options[i].name;
  }
  EXPECT_EQ(r.out.back(), '\n');
}

TEST(LongOptions, VersionSaysWhatItIs) {
  zt::RunResult r = zt::run_binary({"--version"}, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(r.out.rfind("zanto 1.03\n", 0), 0u) << r.out;
  // 11 is the length of "zanto 1.03\n", so this is what follows the first line; its first newline
  // must also be its last character.
  const std::string second = r.out.substr(11);
  EXPECT_GT(second.size(), 20u);
  EXPECT_EQ(second.find('\n'), second.size() - 1) << "one more line";
}

// Only the exact long forms alone are new; every other command line is the
// usage error it was.
TEST(LongOptions, EveryOtherFormStaysAnError) {
  const std::string banner = zt::banner(), usage = zt::usage();
  const std::string bad = zt::sjis("\nオプションの指定が違います\n");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"-h"}, ""},
      {{"--HELP"}, ""},
      {{"--versio"}, ""},
      {{"-help"}, ""},
      {{"--help", "A", "B"}, bad},
      {{"--version", "-t480", "A", "B"}, bad},
  };
  for (const Case& c : cases) {
    zt::RunResult r = zt::run_binary(c.args, "");
    EXPECT_EQ(r.status, 1) << c.args[0];
    EXPECT_EQ(r.out, banner + usage) << c.args[0];
    EXPECT_EQ(r.err, c.err) << c.args[0];
  }
}

}  // namespace

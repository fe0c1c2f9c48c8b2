#include <gtest/gtest.h>

#include "driver/options.h"
#include "common/settings.h"
#include "support/run.h"
#include "support/songs.h"

namespace {

using zt::run_in_process;
using zt::sjis;

struct OptionCase {
  std::vector<const char*> options;
  int16_t mul;
  int16_t div_code;
  int16_t no_expand;
};

TEST(ParseOption, TableOfForms) {
  const OptionCase cases[] = {
      {{"-t60"}, 5, 3, 0},          {{"-T60"}, 5, 3, 0},          {{"-t96"}, 2, 1, 0},
      {{"-t120"}, 5, 2, 0},         {{"-T120"}, 5, 2, 0},         {{"-t144"}, 3, 1, 0},
      {{"-t192"}, 4, 1, 0},         {{"-t240"}, 5, 1, 0},         {{"-t288"}, 6, 1, 0},
      {{"-T336"}, 7, 1, 0},         {{"-t384"}, 8, 1, 0},         {{"-t432"}, 9, 1, 0},
      {{"-T480"}, 10, 1, 0},        {{"-rn"}, 2, 1, 1},           {{"-RN"}, 2, 1, 1},
      {{"-rn", "-t480"}, 10, 1, 1}, {{"-t480", "-rn"}, 10, 1, 1}, {{"-rn", "-rn"}, 2, 1, 1},
      {{"-t60", "-t96"}, 2, 1, 0},  {{"-t96", "-t60"}, 5, 3, 0},  {{"-t60", "-t120"}, 5, 2, 0},
  };
  for (const OptionCase& c : cases) {
    zanto::reset_settings();
    for (const char* o : c.options) ASSERT_EQ(zanto::parse_option(o), 0) << o;
    EXPECT_EQ(zanto::tb_mul, c.mul) << c.options[0];
    EXPECT_EQ(zanto::tb_div_code, c.div_code) << c.options[0];
    EXPECT_EQ(zanto::no_expand, c.no_expand) << c.options[0];
  }
}

TEST(ParseOption, RejectsEverythingElseAndChangesNothing) {
  for (const char* bad : {"-t100", "-Rn", "-rN", "-T96x", " -t96", "-t", "t96", "-t096", "", "-t60 "}) {
    zanto::reset_settings();
    EXPECT_EQ(zanto::parse_option(bad), -1) << bad;
    EXPECT_EQ(zanto::tb_mul, 2);
    EXPECT_EQ(zanto::tb_div_code, 1);
    EXPECT_EQ(zanto::no_expand, 0);
  }
}

// Arguments that end the run before any file is looked at.
TEST(CommandLine, UsageAndOptionErrors) {
  const std::string option_message = sjis("\nオプションの指定が違います\n");
  struct Case {
    std::vector<std::string> args;
    bool option_error;
  };
  const Case cases[] = {
      {{}, false},
      {{"ONE"}, false},
      {{"a", "b", "c", "d", "e"}, false},
      {{"a", "b", "c", "d", "e", "f"}, false},
      {{"SONG", "OUT", "-t60"}, true},
      {{"-t100", "SONG", "OUT"}, true},
      {{"-Rn", "SONG", "OUT"}, true},
      {{"-t60", "-t100", "SONG", "OUT"}, true},
      {{"-bad", "-t60", "SONG", "OUT"}, true},
  };
  zt::TempDir tmp;
  for (const Case& c : cases) {
    zt::RunResult r = run_in_process(c.args, tmp.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, zt::banner() + zt::usage());
    EXPECT_EQ(r.err, c.option_error ? option_message : "");
    if (c.option_error) {
      EXPECT_EQ(r.both, zt::banner() + option_message + zt::usage());
    }
  }
  EXPECT_TRUE(tmp.files().empty());
}

// With two arguments, the first is a name even when it looks like an option:
// the run ends in the signature check, which finds no song called -t60.
TEST(CommandLine, OptionInNamePosition) {
  zt::TempDir dir, tmp;
  zt::RunResult r = run_in_process({dir / "-t60", dir / "SONG"}, tmp.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, zt::banner());
  EXPECT_EQ(r.err, sjis("\nファイル " + dir / "-t60.R36" + " がみつかりません\n"));
  EXPECT_TRUE(tmp.files().empty());
}

}  // namespace

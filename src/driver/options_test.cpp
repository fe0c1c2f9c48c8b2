#include <gtest/gtest.h>

#include "common/job.h"
#include "driver/options.h"
#include "support/run.h"
#include "support/songs.h"
#include "support/timebases.h"

namespace {

using zt::run_in_process;
using zt::sjis;

// The divisor that a timebase's div_code stands for.
int divisor(const zanto::Job& job) {
  if (job.timebase.div_code == zanto::DIV_HALVE) return 2;
  if (job.timebase.div_code == zanto::DIV_QUARTER) return 4;
  return 1;
}

// Each timebase option, in lower and upper case, gives the timebase it
// names, by the factors of the manual.
TEST(ParseOption, EachTimebaseOptionGivesItsTimebase) {
  for (const zt::TimebaseOption& tb : zt::TIMEBASES) {
    std::string upper = tb.option;
    upper[1] = 'T';
    for (const std::string& form : {std::string(tb.option), upper}) {
      zanto::Job job;
      ASSERT_EQ(zanto::parse_option(job, form.c_str()), 0) << form;
      EXPECT_EQ(job.timebase.ticks, tb.ticks) << form;
      EXPECT_EQ(job.timebase.mul, tb.mul) << form;
      EXPECT_EQ(divisor(job), tb.divisor) << form;
      EXPECT_FALSE(job.no_expand) << form;
    }
  }
}

// No option gives 96; -rn only skips the expansion; of two timebases the
// later wins.
TEST(ParseOption, CombinationsAndTheDefault) {
  struct Case {
    std::vector<const char*> options;
    int ticks;
    int16_t no_expand;
  };
  const Case cases[] = {
      {{}, 96, 0},           {{"-rn"}, 96, 1},          {{"-RN"}, 96, 1},           {{"-rn", "-rn"}, 96, 1},
      {{"-rn", "-t480"}, 480, 1}, {{"-t480", "-rn"}, 480, 1}, {{"-t60", "-t96"}, 96, 0}, {{"-t96", "-t60"}, 60, 0},
      {{"-t60", "-t120"}, 120, 0},
  };
  for (const Case& c : cases) {
    zanto::Job job;
    std::string row;
    for (const char* o : c.options) {
      row += std::string(o) + " ";
      ASSERT_EQ(zanto::parse_option(job, o), 0) << o;
    }
    const zt::TimebaseOption& tb = zt::timebase_of(c.ticks);
    EXPECT_EQ(job.timebase.ticks, c.ticks) << row;
    EXPECT_EQ(job.timebase.mul, tb.mul) << row;
    EXPECT_EQ(divisor(job), tb.divisor) << row;
    EXPECT_EQ(job.no_expand, c.no_expand == 1) << row;
  }
}

TEST(ParseOption, RejectsEverythingElseAndChangesNothing) {
  for (const char* bad : {"-t100", "-Rn", "-rN", "-T96x", " -t96", "-t", "t96", "-t096", "", "-t60 "}) {
    zanto::Job job;
    EXPECT_EQ(zanto::parse_option(job, bad), -1) << bad;
    EXPECT_EQ(job.timebase.ticks, 96);
    EXPECT_EQ(job.timebase.mul, 2);
    EXPECT_EQ(divisor(job), 1);
    EXPECT_FALSE(job.no_expand);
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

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

// Every command line through the one parser: what it reads, or what is
// wrong with it in English (its first words) and, as a pipe or a Japanese
// reader gets it, the old tool's answer (its option message, or the usage
// alone), which run_in_process shows. Nothing is looked at on the disk.
TEST(CommandLine, EveryOrderMissingNamesMisplacedOptionsBadValues) {
  using zanto::LineProblem;
  struct Case {
    std::vector<std::string> args;
    LineProblem problem;
    std::string english;  // the start of the English; for a line read: "tb rn names"
    bool option_message;  // the old tool's option message before the usage
  };
  const Case cases[] = {
      // Read: the old tool's order and every other; the later timebase wins.
      {{"-t480", "S", "O"}, LineProblem::none, "480 0 S O", false},
      {{"S", "O", "-t480"}, LineProblem::none, "480 0 S O", false},
      {{"S", "-RN", "O", "-T60", "-t120"}, LineProblem::none, "120 1 S O", false},
      {{"--", "-S", "O"}, LineProblem::none, "96 0 -S O", false},
      {{"--report=json", "-t60", "S"}, LineProblem::none, "60 0 S", false},
      {{"S", "--report", "json"}, LineProblem::none, "96 0 S", false},
      {{"-rn", "--report=timebases", "S"}, LineProblem::none, "96 1 S", false},
      {{"-t480", "--out-dir", "o", "S"}, LineProblem::none, "480 0 S", false},
      {{"S", "--jobs=2", "-q", "--out-dir=o", "--overwrite", "T"}, LineProblem::none, "96 0 S T", false},
      {{"--midi", "--mend", "S", "O"}, LineProblem::none, "96 0 S O", false},
      // Names missing.
      {{}, LineProblem::missing_input, "The input and output names are missing. For example: zanto SONG OUT", false},
      {{"-t480"}, LineProblem::missing_input, "The input and output names are missing. For example: zanto -t480 SONG OUT", false},
      {{"-t480", "S"}, LineProblem::missing_output, "The output name is missing after S. To convert it: zanto -t480 S OUT", false},
      {{"S"}, LineProblem::missing_output, "The output name is missing after S.", false},
      {{"--report"}, LineProblem::missing_input, "The song is missing. For example: zanto --report SONG", false},
      {{"--out-dir", "o"}, LineProblem::missing_input, "No song or folder named. For example: zanto --out-dir o SONGS/", false},
      {{"a", "b", "c"}, LineProblem::too_many_names, "Too many names: a b c. A conversion takes two", true},
      {{"a", "b", "c", "d", "e"}, LineProblem::too_many_names, "Too many names: a b c d e.", false},
      {{"--report", "S", "O"}, LineProblem::too_many_names, "--report takes one song and writes nothing: zanto --report S", true},
      // Options of another form.
      {{"--jobs", "2", "S", "O"}, LineProblem::misplaced, "--jobs goes with --out-dir alone, to convert songs into a folder: zanto --out-dir DIR --jobs 2 S", true},
      {{"-q", "S", "O"}, LineProblem::misplaced, "-q goes with --out-dir alone", true},
      {{"--report=timebases", "-t480", "S"}, LineProblem::misplaced, "-t480 does not go with --report=timebases", true},
      {{"--help", "S"}, LineProblem::alone, "--help takes nothing else: zanto --help", false},
      // Unknown options and bad values.
      {{"-t100", "S", "O"}, LineProblem::unknown_option, "Unknown option: -t100.", true},
      {{"-Rn", "S", "O"}, LineProblem::unknown_option, "Unknown option: -Rn.", true},
      {{"-t60", "-t096", "S", "O"}, LineProblem::unknown_option, "Unknown option: -t096.", true},
      {{"-bad", "-t60", "S", "O"}, LineProblem::unknown_option, "Unknown option: -bad.", true},
      {{"-x", "O"}, LineProblem::unknown_option, "Unknown option: -x.", true},
      {{"S", "O", "--out"}, LineProblem::unknown_option, "Unknown option: --out.", true},
      {{"--report=xml", "S"}, LineProblem::unknown_report, "Unknown report: --report=xml. The reports: --report,", true},
      {{"--out-dir", "o", "--jobs", "0", "S"}, LineProblem::bad_value, "Bad value: --jobs 0. --jobs takes the number", false},
      {{"--out-dir", "o", "--jobs=x", "S"}, LineProblem::bad_value, "Bad value: --jobs x.", false},
      {{"--out-dir", "o", "S", "--jobs"}, LineProblem::missing_value, "--jobs needs a value: --jobs N", false},
      {{"--out-dir=", "S"}, LineProblem::bad_value, "Bad value: --out-dir . --out-dir takes a folder's name", false},
      {{"--overwrite=yes", "--out-dir", "o", "S"}, LineProblem::bad_value, "Bad value: --overwrite=yes. --overwrite takes no value.", false},
  };
  const std::string option_message = sjis("\nオプションの指定が違います\n");
  zt::TempDir tmp;
  for (const Case& c : cases) {
    std::string row;
    std::vector<const char*> argv = {"zanto"};
    for (const std::string& a : c.args) {
      argv.push_back(a.c_str());
      row += a + " ";
    }
    SCOPED_TRACE(row);
    zanto::CommandLine line;
    const zanto::LineError e = zanto::parse_command_line(static_cast<int>(argv.size()), argv.data(), line);
    EXPECT_EQ(static_cast<int>(e.problem), static_cast<int>(c.problem));
    if (c.problem == LineProblem::none) {
      std::string read = std::to_string(line.timebase) + " " + (line.keep_repeats ? "1" : "0");
      for (const std::string& n : line.names) read += " " + n;
      EXPECT_EQ(read, c.english);
      continue;
    }
    const std::string english = zanto::line_error_english(e, line);
    EXPECT_EQ(english.rfind(c.english, 0), 0u) << english;
    EXPECT_EQ(english.find('\n'), std::string::npos) << english;
    if (line.folder || (!c.args.empty() && c.args[0] == "--help")) continue;
    // The single form as a pipe gets it: the old tool's bytes.
    zt::RunResult r = run_in_process(c.args, tmp.path);
    EXPECT_EQ(r.status, 1);
    // A report prints no banner.
    EXPECT_EQ(r.out, (line.report != zanto::ReportForm::none ? "" : zt::banner()) + zt::usage());
    EXPECT_EQ(r.err, c.option_message ? option_message : "");
  }
  EXPECT_TRUE(tmp.files().empty());
}

// The flags of the folder form and of the work of others land in the value.
TEST(CommandLine, EveryOptionLandsInItsField) {
  const char* argv[] = {"zanto", "--midi", "S", "--mend", "-q", "--jobs", "3", "--out-dir", "d", "--overwrite",
                        "--report=json"};
  zanto::CommandLine line;
  ASSERT_EQ(static_cast<int>(zanto::parse_command_line(11, argv, line).problem), 0);
  EXPECT_TRUE(line.midi && line.mend && line.quiet && line.overwrite && line.folder);
  EXPECT_EQ(line.jobs, 3);
  EXPECT_EQ(line.out_dir, "d");
  EXPECT_EQ(line.report, zanto::ReportForm::json);
  EXPECT_EQ(line.names, std::vector<std::string>{"S"});
}

}  // namespace

/*
 * Reads the folder form's command line through the parser of the options and copies its fields
 * into BatchArgs. A line it cannot read gets a message where one applies, then the usage, and the
 * answer 1.
 */
#include "driver/batch_args.h"

#include "common/messages.h"
#include "common/speak.h"
#include "driver/console_job.h"
#include "driver/options.h"
#include "platform/console.h"

namespace zanto {

const char batch_usage[] =
    "Usage: zanto --out-dir DIR [--jobs N] [--overwrite] [--report=json] [-q] [OPTION]... SONG_OR_FOLDER...";

int parse_batch_args(int argc, const char* const* argv, BatchArgs& args) {
  // Clears what an earlier call left; after a refused line the defaults stand.
  args = BatchArgs();
  CommandLine line;
  const LineError error = parse_command_line(argc, argv, line);
  if (error.problem != LineProblem::none) {
    if (console_err_speaks_english()) {
      console_err("\n%s\n", line_error_english(error, line).c_str());
    } else if (error.problem != LineProblem::missing_input) {
      // In this branch a missing input gets no message, only the usage below.
      Job job = console_job();
      complain(job, msg::bad_option, error.given);
    }
    console_line(batch_usage);
    return 1;
  }
  args.out_dir = line.out_dir;
  args.jobs = line.jobs;
  args.overwrite = line.overwrite;
  args.json = line.report == ReportForm::json;
  args.quiet = line.quiet;
  args.midi = line.midi;
  args.mend = line.mend;
  // --midi without -tN exports each song as it is.
  args.timebase = line.midi && !line.timebase_given ? 0 : line.timebase;
  args.keep_repeats = line.keep_repeats;
  args.inputs = line.names;
  return 0;
}

}  // namespace zanto

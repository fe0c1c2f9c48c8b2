#include "driver/batch.h"

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "common/messages.h"
#include "common/report.h"
#include "driver/batch_args.h"
#include "driver/batch_print.h"
#include "driver/bounded_queue.h"
#include "driver/song_work.h"
#include "driver/walk.h"
#include "platform/console.h"
#include "platform/directory.h"
#include "platform/signals.h"
#include "platform/staged.h"

namespace zanto {

namespace {

// Outputs named together after one sync: at most this many, or what came in
// this long, whichever is first.
constexpr size_t COMMIT_BATCH = 128;
constexpr auto COMMIT_WAIT = std::chrono::milliseconds(200);

struct Run {
  const BatchArgs& args;
  BoundedQueue<SongTask> tasks;
  BoundedQueue<SongResult> results;
  BatchCounts counts;  // the collector's
  std::atomic<long> found{0};  // the walk's
  std::atomic<bool> walking{true};
  Run(const BatchArgs& a, size_t jobs) : args(a), tasks(2 * jobs + 8), results(2 * jobs + 8) {}
};

bool stopping() { return signals_stop_asked() != 0; }

void work(Run& run) {
  signals_block_in_thread();
  while (std::optional<SongTask> task = run.tasks.pop()) {
    if (stopping()) continue;  // started songs finish; the rest are dropped
    run.results.push(convert_song(*task, run.args));
  }
}

void count(BatchCounts& counts, Outcome o) {
  if (o == Outcome::converted) ++counts.converted;
  else if (o == Outcome::skipped) ++counts.skipped;
  else ++counts.failed;
}

void report(Run& run, ProgressLine& progress, const SongResult& r) {
  count(run.counts, r.outcome);
  if (r.outcome != Outcome::converted) print_song_line(progress, r);
  if (run.args.json) print_json_line(r);
}

// Puts the data of every waiting output on the disk, then names each.
void commit(Run& run, ProgressLine& progress, std::vector<SongResult>& waiting) {
  if (waiting.empty()) return;
  std::vector<StagedFile> files;
  files.reserve(waiting.size());
  for (SongResult& r : waiting) files.push_back(std::move(r.staged));
  std::vector<bool> synced;
  staged_sync(files, synced);
  std::vector<std::string> named;
  for (size_t i = 0; i < waiting.size(); ++i) {
    SongResult& r = waiting[i];
    NameStatus status = NameStatus::failed;
    if (synced[i]) {
      status = staged_name(files[i]);
    } else {
      staged_abort(files[i]);
    }
    if (status == NameStatus::named) {
      named.push_back(r.output);
    } else if (status == NameStatus::exists) {
      // Another file took the name meanwhile: it stays.
      r = song_refused(r.input, r.output, Outcome::skipped, msg::out_exists);
    } else {
      r = song_refused(r.input, r.output, Outcome::failed, msg::out_write_failure);
    }
    report(run, progress, r);
  }
  staged_sync_directories(named);
  waiting.clear();
}

// Takes every result as it comes, prints, and names the outputs in batches.
void collect(Run& run, ProgressLine& progress) {
  signals_block_in_thread();
  std::vector<SongResult> waiting;
  auto first_waiting = std::chrono::steady_clock::now();
  while (!run.results.ended()) {
    std::optional<SongResult> r = run.results.pop_for(COMMIT_WAIT);
    if (r) {
      if (r->outcome == Outcome::converted) {
        if (waiting.empty()) first_waiting = std::chrono::steady_clock::now();
        waiting.push_back(std::move(*r));
      } else {
        report(run, progress, *r);
      }
    }
    const bool waited = !waiting.empty() && std::chrono::steady_clock::now() - first_waiting >= COMMIT_WAIT;
    if (waiting.size() >= COMMIT_BATCH || waited) commit(run, progress, waiting);
    run.counts.found = run.found.load();
    run.counts.walking = run.walking.load();
    progress_draw(progress, run.counts);
  }
  commit(run, progress, waiting);
}

const char* refusal(WalkRefusal why) {
  switch (why) {
    case WalkRefusal::not_song_name: return msg::not_song_name;
    case WalkRefusal::not_found: return msg::song_not_found;
    case WalkRefusal::folder_unreadable: return msg::folder_cannot_read;
  }
  return "";
}

}  // namespace

int run_batch(int argc, const char* const* argv) {
  BatchArgs args;
  if (parse_batch_args(argc, argv, args) != 0) return 1;
  OsFileId out_id;
  if (dir_make_all(args.out_dir) != 0 || path_kind(args.out_dir, true, &out_id) != EntryKind::directory) {
    Job job;
    fail(job, msg::out_dir_cannot_make, args.out_dir);
    return 1;
  }
  const unsigned cores = std::thread::hardware_concurrency();
  const size_t jobs = args.jobs > 0 ? static_cast<size_t>(args.jobs) : (cores > 0 ? cores : 1);

  signals_stop_softly(true);
  Run run(args, jobs);
  ProgressLine progress = progress_start(args);
  std::vector<std::thread> workers;
  for (size_t i = 0; i < jobs; ++i) workers.emplace_back(work, std::ref(run));
  std::thread collector(collect, std::ref(run), std::ref(progress));

  // The walk, on this thread, which also takes the signals.
  WalkSink sink;
  sink.song = [&](SongTask&& task) {
    ++run.found;
    run.tasks.push(std::move(task));
  };
  sink.refused = [&](const std::string& name, WalkRefusal why) {
    ++run.found;
    run.results.push(song_refused(name, std::string(), Outcome::failed, refusal(why)));
  };
  sink.stop = stopping;
  walk_inputs(args.inputs, args.out_dir, out_id, sink);
  run.walking = false;
  run.tasks.close();
  if (stopping()) run.tasks.clear();
  for (std::thread& t : workers) t.join();
  run.results.close();
  collector.join();

  print_summary(progress, run.counts, args.json);
  const int signal = signals_stop_asked();
  signals_stop_softly(false);
  if (signal != 0) return 128 + signal;
  return run.counts.failed > 0 ? 1 : 0;
}

}  // namespace zanto

#include "driver/batch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "common/messages.h"
#include "common/speak.h"
#include "driver/batch_args.h"
#include "driver/batch_print.h"
#include "driver/bounded_queue.h"
#include "driver/console_job.h"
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

// Descriptors kept apart from the outputs': the console, the walk's folder,
// the folder the walk asks about, and for each worker the folder of its last
// output and the removal of what killed runs left.
constexpr long FIXED_HANDLES = 16;
constexpr long HANDLES_PER_WORKER = 3;
// An output in flight holds its file and its folder.
constexpr long HANDLES_PER_OUTPUT = 2;

// Outputs in flight, from the reading of their song to their naming: as many
// at once as the descriptors allow.
class Slots {
 public:
  explicit Slots(size_t n) : free_(n) {}
  void take() {
    std::unique_lock<std::mutex> lock(mutex_);
    freed_.wait(lock, [&] { return free_ > 0; });
    --free_;
  }
  void give(size_t n = 1) {
    std::lock_guard<std::mutex> lock(mutex_);
    free_ += n;
    freed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable freed_;
  size_t free_;
};

struct Run {
  const BatchArgs& args;
  OutputRoot root;
  BoundedQueue<SongTask> tasks;
  BoundedQueue<SongResult> results;
  Slots slots;
  size_t batch;        // outputs named together at most
  BatchCounts counts;  // the collector's
  std::atomic<long> found{0};  // the walk's
  std::atomic<long> not_started{0};
  std::atomic<bool> walking{true};
  Run(const BatchArgs& a, size_t jobs, size_t outputs)
      : args(a), tasks(2 * jobs + 8), results(2 * jobs + 8), slots(outputs), batch(std::min(COMMIT_BATCH, outputs)) {}
};

bool stopping() { return signals_stop_asked() != 0; }

void work(Run& run) {
  signals_block_in_thread();
  WorkerFolder last;
  while (std::optional<SongTask> task = run.tasks.pop()) {
    if (stopping()) {
      ++run.not_started;  // started songs finish; the rest are dropped
      continue;
    }
    run.slots.take();
    SongResult r = convert_song(*task, run.args, run.root, last);
    if (r.outcome != Outcome::converted) run.slots.give();
    run.results.push(std::move(r));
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

// Puts the data of every waiting output on the disk, then names each, then
// puts the entries of their folders on the disk.
void commit(Run& run, ProgressLine& progress, std::vector<SongResult>& waiting) {
  if (waiting.empty()) return;
  std::vector<StagedFile> files;
  files.reserve(waiting.size());
  for (SongResult& r : waiting) files.push_back(std::move(r.staged));
  std::vector<bool> synced;
  staged_sync(files, synced);
  std::vector<StagedFolder> named;
  for (size_t i = 0; i < waiting.size(); ++i) {
    SongResult& r = waiting[i];
    NameStatus status = NameStatus::failed;
    if (synced[i]) {
      status = staged_name(files[i]);
      if (status == NameStatus::named) {
        named.push_back(files[i].folder);
        files[i].folder = StagedFolder();
      }
    }
    staged_abort(files[i]);
    if (status == NameStatus::exists) {
      // Another file took the name meanwhile: it stays.
      r = song_refused(r.input, r.output, Outcome::skipped, msg::out_exists);
    } else if (status == NameStatus::failed) {
      r = song_refused(r.input, r.output, Outcome::failed, msg::out_write_failure);
    }
    report(run, progress, r);
  }
  staged_sync_folders(named);
  run.slots.give(waiting.size());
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
    if (waiting.size() >= run.batch || waited) commit(run, progress, waiting);
    run.counts.found = run.found.load();
    run.counts.walking = run.walking.load();
    progress_draw(progress, run.counts);
  }
  commit(run, progress, waiting);
}

msg::Id refusal(WalkRefusal why) {
  switch (why) {
    case WalkRefusal::not_song_name: return msg::not_song_name;
    case WalkRefusal::not_found: return msg::song_not_found;
    case WalkRefusal::folder_unreadable: return msg::folder_cannot_read;
    case WalkRefusal::too_many_files: return msg::too_many_files;
  }
  return msg::none;
}

// How many outputs may be in flight at once with the descriptors this
// process may still open: at least one (a limit too low for it is told by
// the songs' too-many-files lines), at most what the queues can hold.
size_t outputs_in_flight(size_t jobs) {
  const long room = staged_handles_free() - FIXED_HANDLES - HANDLES_PER_WORKER * static_cast<long>(jobs);
  const size_t most = 5 * jobs + 16 + COMMIT_BATCH;
  return room < HANDLES_PER_OUTPUT ? 1 : std::min(most, static_cast<size_t>(room / HANDLES_PER_OUTPUT));
}

int refuse(msg::Id message, const std::string& file = {}) {
  Job job = console_job();
  complain(job, message, file);
  return 1;
}

}  // namespace

int run_batch(int argc, const char* const* argv) {
  BatchArgs args;
  if (parse_batch_args(argc, argv, args) != 0) return 1;
  const unsigned cores = std::thread::hardware_concurrency();
  const size_t jobs = args.jobs > 0 ? static_cast<size_t>(args.jobs) : (cores > 0 ? cores : 1);
  const size_t outputs = outputs_in_flight(jobs);
  // Each output in flight may have a temporary on the signal list.
  if (!doomed_reserve(outputs + 64)) return refuse(msg::no_memory);
  Run run(args, jobs, outputs);
  if (staged_open_root(args.out_dir, run.root.folder) != FolderStatus::ok) {
    return refuse(msg::out_dir_cannot_make, args.out_dir);
  }
  const OsFileId out_id = run.root.folder.id;
  for (const std::string& input : args.inputs) {
    OsFileId id;
    if (path_kind(input, true, &id) == EntryKind::directory && id == out_id) {
      staged_close_folder(run.root.folder);
      return refuse(msg::out_dir_is_input, args.out_dir);
    }
  }

  signals_stop_softly(true);
  ProgressLine progress = progress_start(args);
  // A thread the system will not make leaves the run to fewer; with none
  // at all it ends before any song.
  std::vector<std::thread> workers;
  std::optional<std::thread> collector;
  try {
    collector.emplace(collect, std::ref(run), std::ref(progress));
    for (size_t i = 0; i < jobs; ++i) workers.emplace_back(work, std::ref(run));
  } catch (const std::exception&) {
  }
  if (!collector || workers.empty()) {
    run.tasks.close();
    run.results.close();
    if (collector) collector->join();
    signals_stop_softly(false);
    staged_close_folder(run.root.folder);
    return refuse(msg::no_thread);
  }

  // The walk, on this thread, which also takes the signals. After a signal
  // it goes on only to count the songs that are not started.
  WalkSink sink;
  sink.song = [&](SongTask&& task) {
    ++run.found;
    if (stopping()) {
      ++run.not_started;
    } else {
      run.tasks.push(std::move(task));
    }
  };
  sink.refused = [&](const std::string& name, WalkRefusal why) {
    ++run.found;
    run.results.push(song_refused(name, std::string(), Outcome::failed, refusal(why)));
  };
  sink.clash = [&](SongTask&& task, const std::string& first) {
    ++run.found;
    run.results.push(song_refused(task.input, task.output, Outcome::failed, msg::name_collision, first));
  };
  walk_inputs(args.inputs, args.out_dir, out_id, sink, args.midi ? ".mid" : "");
  run.walking = false;
  run.tasks.close();
  if (stopping()) run.not_started += static_cast<long>(run.tasks.clear());
  for (std::thread& t : workers) t.join();
  run.results.close();
  collector->join();
  staged_close_folder(run.root.folder);

  const int signal = signals_stop_asked();
  run.counts.stopped = signal != 0;
  run.counts.not_started = run.not_started.load();
  print_summary(progress, run.counts, args.json);
  signals_stop_softly(false);
  if (signal != 0) return 128 + signal;
  return run.counts.failed > 0 ? 1 : 0;
}

}  // namespace zanto

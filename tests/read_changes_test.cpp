// A song written over by another program while the run reads it: the run
// reads it again and converts the version it then reads whole, or, when it
// keeps changing, refuses it and writes nothing. In each form that reads a
// song file: the single form, the folder form, the report and the MIDI export.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fault.h"
#include "support/run.h"
#include "support/songs.h"

namespace {

using zt::Bytes;

enum class Form { single, folder, report, midi };

struct FormRun {
  zt::RunResult run;
  bool made = false;  // an output song, a report or a MIDI file
  Bytes made_bytes;
  std::vector<std::string> dir_files, tmp_files;
};

// One run of the form over dir/SONG.RCP; what it made.
FormRun run_form(Form form, const zt::TempDir& dir) {
  zt::TempDir tmp;
  std::vector<std::string> args;
  switch (form) {
    case Form::single: args = {"-t480", dir / "SONG.RCP", dir / "OUT.RCP"}; break;
    case Form::folder: args = {"--out-dir", dir / "out", "-t480", dir / "SONG.RCP"}; break;
    case Form::report: args = {"--report", "-t480", dir / "SONG.RCP"}; break;
    case Form::midi: args = {"--midi", "-t480", dir / "SONG.RCP", dir / "OUT.mid"}; break;
  }
  FormRun r;
  r.run = zt::run_in_process(args, tmp.path);
  const std::string output = form == Form::single ? dir / "OUT.RCP"
                             : form == Form::midi ? dir / "OUT.mid"
                                                  : dir / "out/SONG.RCP";
  if (form == Form::report) {
    r.made = !r.run.out.empty();
    r.made_bytes.assign(r.run.out.begin(), r.run.out.end());
  } else if (zt::file_exists(output)) {
    r.made = true;
    r.made_bytes = zt::read_file(output);
  }
  r.dir_files = dir.files();
  r.tmp_files = tmp.files();
  return r;
}

// What a run of the form makes of `song` when nothing disturbs it.
Bytes made_of(Form form, const Bytes& song) {
  zt::TempDir dir;
  zt::write_file(dir / "SONG.RCP", song);
  FormRun r = run_form(form, dir);
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  return r.made_bytes;
}

Bytes song_of(std::vector<zt::Event> notes) {
  notes.push_back(zt::END);
  std::vector<Bytes> tracks = zt::empty_tracks(18);
  tracks[0] = zt::track(notes);
  Bytes song = zt::song(tracks);
  song[0x1C5] = 0;  // no play bias: the header's filler moves every key past 127 in the MIDI export
  return song;
}

// Writes `bytes` over the file in place, as an editor saving over it does,
// and gives it a modification time of its own: the times move even where the
// clock of the file system is coarser than the moment this takes.
void write_over(const std::string& path, const Bytes& bytes, long stamp) {
  int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  if (static_cast<off_t>(bytes.size()) < ::lseek(fd, 0, SEEK_END)) {
    ASSERT_EQ(::ftruncate(fd, 0), 0);
  }
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  const struct timespec times[2] = {{1000000000 + stamp, 0}, {1000000000 + stamp, 0}};
  ASSERT_EQ(::futimens(fd, times), 0);
  ::close(fd);
}

TEST(Input, ChangedWhileRead) {
  const Bytes first = song_of({{60, 24, 20, 100}, {62, 24, 20, 100}});
  // Another song at the same size, whose conversion, report and MIDI export
  // differ (other notes).
  const Bytes same_size = song_of({{64, 48, 40, 90}, zt::BAR});
  const Bytes larger = song_of({{64, 24, 20, 90}, {67, 48, 40, 90}, {72, 12, 10, 80}});
  ASSERT_EQ(first.size(), same_size.size());
  const std::string changed_line = "\nファイル %s 読み込み異常\n";
  struct Change {
    const char* what;
    Bytes second;  // the version the file holds after the first read
    bool always;   // written over again during every read
  };
  const Change changes[] = {
      {"written over once, the same size with new times", same_size, false},
      {"written over once, at another size", larger, false},
      {"written over during every read", same_size, true},
  };
  const std::pair<Form, const char*> forms[] = {
      {Form::single, "single form"}, {Form::folder, "folder form"}, {Form::report, "report"}, {Form::midi, "--midi"}};
  for (const auto& [form, form_name] : forms) {
    const Bytes of_first = made_of(form, first);
    for (const Change& c : changes) {
      SCOPED_TRACE(std::string(form_name) + ": " + c.what);
      const Bytes of_second = made_of(form, c.second);
      ASSERT_NE(of_first, of_second);
      zt::TempDir dir;
      const std::string song = dir / "SONG.RCP";
      zt::write_file(song, first);
      // The size and times are taken before each read of the song and after
      // it: the second look of the first read sees what the writer did.
      long stamp = 0;
      zanto::fault_arm_action(
          "fstat", 2,
          [&] { write_over(song, stamp % 2 == 0 ? c.second : first, stamp), ++stamp; }, song, c.always);
      FormRun r = run_form(form, dir);
      zanto::fault_disarm();
      EXPECT_TRUE(r.tmp_files.empty());
      if (!c.always) {
        EXPECT_EQ(stamp, 1);
        EXPECT_EQ(r.run.status, 0) << r.run.err;
        EXPECT_EQ(r.run.err, "");
        EXPECT_EQ(r.made_bytes, of_second);
        continue;
      }
      EXPECT_GT(stamp, 2);
      EXPECT_EQ(r.run.status, 1);
      EXPECT_FALSE(r.made);
      const std::vector<std::string> left = {"SONG.RCP", "out"};  // the folder form's output folder stays
      EXPECT_EQ(r.dir_files, std::vector<std::string>(left.begin(), left.begin() + (form == Form::folder ? 2 : 1)));
      if (form == Form::folder) {
        EXPECT_EQ(r.run.err, song + ": " + zt::sjis("ファイルが読み込めません") + "\n");
      } else {
        EXPECT_NE(r.run.err.find(zt::sjis(zt::with_name(changed_line, song))), std::string::npos) << r.run.err;
      }
    }
  }
}

}  // namespace

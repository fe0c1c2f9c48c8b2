// The installed program: `cmake --install` puts the binary, the manual page
// and the copyright under a prefix, the installed binary converts a song, and
// the manual page renders through man(1) with every message of the program in
// it. The library goes there too, with its header and a pkg-config file for
// that prefix (tests/package/deb_test.sh builds a program against it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/messages.h"
#include "platform/shift_jis.h"
#include "support/run.h"
#include "support/songs.h"

namespace {

using zt::Event;

int shell(const std::string& command) { return std::system(command.c_str()); }

std::string text_of(const zt::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(Install, PutsBinaryAndManualUnderThePrefixAndTheBinaryRuns) {
  zt::TempDir prefix, logs, work, tmp;
  ASSERT_EQ(shell(std::string("\"") + ZANTO_CMAKE + "\" --install \"" + ZANTO_BUILD_DIR + "\" --prefix \"" +
                  prefix.path + "\" >\"" + (logs / "install") + "\" 2>&1"),
            0)
      << text_of(zt::read_file(logs / "install"));
  const std::string binary = prefix / "bin/zanto";
  ASSERT_TRUE(zt::file_exists(binary));
  // The manual page gzipped, as man(1) reads it and Debian packages carry it.
  ASSERT_EQ(shell("gzip -dc \"" + (prefix / "share/man/man1/zanto.1.gz") + "\" >\"" + (logs / "page") + "\""), 0);
  EXPECT_EQ(zt::read_file(logs / "page"), zt::read_file(std::string(ZANTO_SOURCE_DIR) + "/man/zanto.1"));
  EXPECT_TRUE(zt::file_exists(prefix / "share/doc/zanto/copyright"));

  // A quarter note of gate 40 at 480 ticks: 480 steps in pieces of 192, tied by gate 193.
  std::vector<zt::Bytes> tracks = zt::empty_tracks(18);
  tracks[0] = zt::track({{60, 48, 40, 100}, zt::END});
  zt::write_file(work / "SONG.RCP", zt::song(tracks));
  zt::RunResult r = zt::run_program(binary, {"-t480", "SONG", "OUT"}, tmp.path, work.path);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.substr(0, zt::banner().size()), zt::banner());
  EXPECT_NE(r.out.find("\n\nNOW MAKING FILE OUT.RCP\n\nConvert end"), std::string::npos) << r.out;
  zt::Bytes out = zt::read_file(work / "OUT.RCP");
  ASSERT_GT(out.size(), 1414u);
  EXPECT_EQ(out[448], 480 & 0xFF);
  EXPECT_EQ(out[487], 480 >> 8);
  std::vector<zt::Bytes> converted = zt::split_tracks(out);
  ASSERT_EQ(converted.size(), 18u);
  const std::vector<Event> want = {{60, 192, 193, 100}, {60, 192, 193, 100}, {60, 96, 16, 100}, zt::END};
  EXPECT_EQ(zt::converted_events(converted[0]), want);
  EXPECT_TRUE(tmp.files().empty());

  // The library: both forms, the soname links, the header as written, and
  // the pkg-config file naming this prefix (it is written at install time).
  const std::string lib = prefix / ZANTO_INSTALL_LIBDIR;
  for (const char* file : {"libzanto.a", "libzanto.so.1.03", "libzanto.so.1", "libzanto.so"}) {
    EXPECT_TRUE(zt::file_exists(lib + "/" + file)) << file;
  }
  EXPECT_EQ(shell("test \"$(readlink '" + lib + "/libzanto.so')\" = libzanto.so.1 && test \"$(readlink '" + lib +
                  "/libzanto.so.1')\" = libzanto.so.1.03"),
            0);
  EXPECT_EQ(zt::read_file(prefix / "include/zanto.h"), zt::read_file(std::string(ZANTO_SOURCE_DIR) + "/include/zanto.h"));
  // Both hold the engine alone: the C API, none of the command line (its
  // entry, the folder form, the lock, the console, the signals, the files:
  // work files, the output's replacement, fresh names, the list of files an
  // ending signal removes).
  for (const char* file : {"libzanto.a", "libzanto.so.1.03"}) {
    ASSERT_EQ(shell("nm -C --defined-only '" + lib + "/" + file + "' >'" + (logs / "symbols") + "' 2>&1"), 0) << file;
    const std::string symbols = text_of(zt::read_file(logs / "symbols"));
    EXPECT_NE(symbols.find(" zanto_run\n"), std::string::npos) << file;
    for (const char* name : {"zanto::zanto_main(", "zanto::run_batch(", "zanto::dir_lock(", "zanto::convert_locked(",
                             "zanto::parse_command_line(", "zanto::console_put_err(", "zanto::console_capture(",
                             "zanto::env_tmp(", "zanto::dir_entries(", "zanto::staged_begin(", "zanto::signals_guard(",
                             "zanto::replace_begin(", "zanto::file_open(", "zanto::os_open(", "zanto::doomed_add(",
                             "zanto::fresh_name(", "zanto::create_work_file(", "zanto::file_create_exclusive("}) {
      EXPECT_EQ(symbols.find(name), std::string::npos) << name << " in " << file;
    }
  }
  if (shell("command -v pkg-config >/dev/null 2>&1") == 0) {
    ASSERT_EQ(shell("PKG_CONFIG_LIBDIR='" + lib + "/pkgconfig' pkg-config --cflags --libs zanto >'" + (logs / "pc") +
                    "' 2>&1"),
              0)
        << text_of(zt::read_file(logs / "pc"));
    EXPECT_EQ(text_of(zt::read_file(logs / "pc")), "-I" + (prefix / "include") + " -L" + lib + " -lzanto \n");
  }
}

// The program's messages (every row of the table but the library's own), in
// UTF-8, without the line breaks around them, with %s for the file and %d for
// the number.
std::vector<std::string> message_texts() {
  std::vector<std::string> texts;
  for (int id = zanto::msg::none + 1; id < zanto::msg::count; ++id) {
    if (id >= zanto::msg::lib_bad_argument && id <= zanto::msg::lib_too_short) continue;
    std::string text = zanto::shift_jis_to_utf8(zanto::message_row(static_cast<zanto::msg::Id>(id)).japanese);
    if (text.size() >= 2 && text.front() == '\n' && text.back() == '\n') text = text.substr(1, text.size() - 2);
    if (const size_t at = text.find("%r"); at != std::string::npos) text.replace(at, 2, "%s");
    texts.push_back(text);
  }
  return texts;
}

TEST(Install, ManualPageRendersWithEveryMessage) {
  if (shell("command -v man >/dev/null 2>&1") != 0) GTEST_SKIP() << "man(1) is not installed";
  zt::TempDir logs;
  const std::string page = std::string(ZANTO_SOURCE_DIR) + "/man/zanto.1";
  ASSERT_EQ(shell("LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l \"" + page + "\" >\"" + (logs / "out") + "\" 2>\"" +
                  (logs / "err") + "\""),
            0);
  EXPECT_EQ(text_of(zt::read_file(logs / "err")), "");
  const std::string shown = text_of(zt::read_file(logs / "out"));
  EXPECT_EQ(shown.find("\xEF\xBF\xBD"), std::string::npos) << "replacement characters in the rendering";
  const std::vector<std::string> messages = message_texts();
  ASSERT_GE(messages.size(), 20u);
  for (const std::string& m : messages) EXPECT_NE(shown.find(m), std::string::npos) << m;
  // Each message's English form, as %s and %d stand in it; compared without
  // the spaces, line breaks and hyphens of the page's layout.
  const auto bare = [](const std::string& text) {
    std::string kept;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text.compare(i, 3, "\xE2\x80\x90") == 0 || text.compare(i, 3, "\xE2\x88\x92") == 0) {
        i += 2;
      } else if (text[i] != ' ' && text[i] != '\n' && text[i] != '-') {
        kept += text[i];
      }
    }
    return kept;
  };
  const std::string bare_shown = bare(shown);
  namespace msg = zanto::msg;
  for (msg::Id m : {msg::bad_option, msg::not_found, msg::cannot_read_input, msg::not_rcm, msg::no_memory,
                     msg::cannot_open_input, msg::tmp_cannot_create, msg::input_read_failure,
                     msg::input_read_failure_sts, msg::tmp_delete_error, msg::tmp_seek_error,
                     msg::tmp_write_failure, msg::file_cannot_create, msg::tmp_open_error,
                     msg::tmp_cannot_read_assembly, msg::file_open_error, msg::file_seek_error,
                     msg::timebase_write_error, msg::track_count_write_error, msg::tmp_missing,
                     msg::tmp_read_failure, msg::tmp_cannot_read, msg::file_read_error,
                     msg::st_plus_write_error, msg::too_many_events, msg::track_too_large,
                     msg::timebase_refused_none, msg::input_changed,
                     // The folder form's, told as they are, in its section.
                     msg::name_collision, msg::out_not_regular, msg::folder_not_safe, msg::too_many_files,
                     msg::out_dir_is_input, msg::no_thread, msg::song_changed}) {
    // The English as the manual writes it: %s for the file, %d for the number.
    const zanto::MessageRow& row = zanto::message_row(m);
    std::string english = std::string(row.english) + (*row.fix ? " " : "") + row.fix;
    for (auto [mark, shown_as] : {std::pair{"%f", "%s"}, {"%n", "%d"}, {"%l", "the largest timebase that fits"}}) {
      for (size_t at = english.find(mark); at != std::string::npos; at = english.find(mark, at + 1)) {
        english.replace(at, 2, shown_as);
      }
    }
    const bool folder_form = m >= msg::name_collision && m != msg::input_changed;
    EXPECT_NE(bare_shown.find(bare(folder_form ? english : "In English: " + english)), std::string::npos) << english;
  }
  for (const char* section : {"SYNOPSIS", "OPTIONS", "ENVIRONMENT", "EXIT STATUS", "DIAGNOSTICS",
                              "HOW THE MUSIC CHANGES", "EXAMPLES"}) {
    EXPECT_NE(shown.find(std::string("\n") + section + "\n"), std::string::npos) << section;
  }
}

}  // namespace

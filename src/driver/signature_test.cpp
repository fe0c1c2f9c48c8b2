/*
 * Feeds the signature check songs that are missing, too short or wrong in one place, through whole
 * runs of the program in process. Each case gets fresh directories, with two leftover work files
 * planted in TMP, and then compares the message, the output and those files.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "support/run.h"
#include "support/songs.h"

namespace {

// Takes the bytes by value, so the caller's song stays intact for the next case. `at` must lie
// within it.
zt::Bytes with_byte(zt::Bytes b, size_t at, uint8_t value) {
  b[at] = value;
  return b;
}

zt::Bytes lower_case_signature() {
  zt::Bytes b = zt::song(zt::empty_tracks(18));
  const char lower[] = "rcm-pc98v2.0(c)come on music";
  // Copies the 28 characters without the terminating zero, which would overwrite the first byte
  // after the signature.
  std::memcpy(b.data(), lower, 28);
  return b;
}

// Each failure ends the run with one message and status 1, before any work
// file exists: stale work files in TMP stay exactly as they were.
TEST(CheckSignature, FailuresLeaveTmpUntouched) {
  const zt::Bytes good = zt::song(zt::empty_tracks(18));
  const std::string cannot_read = "\nファイル %s が読み込めません\n";
  const std::string not_rcm = "\nＲＣＭのデータファイルではありません\n";
  struct Case {
    const char* what;
    bool present;
    zt::Bytes content;
    std::string message;  // %s: the resolved input name
  };
  // The signature is 28 bytes long: 27 bytes fail as a short read, before any comparison, while a
  // full-length song with only byte 27 changed is read and then refused as no song.
  const Case cases[] = {
      {"missing", false, {}, "\nファイル %s がみつかりません\n"},
      {"empty", true, {}, cannot_read},
      {"one byte", true, zt::Bytes(1, 'R'), cannot_read},
      {"27 bytes", true, zt::Bytes(good.begin(), good.begin() + 27), cannot_read},
      {"first byte", true, with_byte(good, 0, 'r'), not_rcm},
      {"middle byte", true, with_byte(good, 12, '1'), not_rcm},
      {"last byte", true, with_byte(good, 27, 'c'), not_rcm},
      {"lower case", true, lower_case_signature(), not_rcm},
  };
  for (const Case& c : cases) {
    zt::TempDir dir, tmp;
    const zt::Bytes stale = {1, 2, 3};
    zt::write_file(tmp / "rcphdr.$$$", stale);
    zt::write_file(tmp / "track01.1$$", stale);
    // With neither file present, name resolution falls back to .R36, so that is the name the
    // message must carry.
    std::string input = c.present ? dir / "SONG.RCP" : dir / "SONG.R36";
    if (c.present) zt::write_file(input, c.content);
    zt::RunResult r = zt::run_in_process({dir / "SONG", dir / "OUT"}, tmp.path);
    std::string message = zt::with_name(c.message, input);
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.out, zt::banner()) << c.what;
    EXPECT_EQ(r.err, zt::sjis(message)) << c.what;
    // The exact list also catches a work file that the run added, which the content checks below
    // would not notice.
    EXPECT_EQ(tmp.files(), (std::vector<std::string>{"rcphdr.$$$", "track01.1$$"})) << c.what;
    EXPECT_EQ(zt::read_file(tmp / "rcphdr.$$$"), stale) << c.what;
    EXPECT_EQ(zt::read_file(tmp / "track01.1$$"), stale) << c.what;
    EXPECT_FALSE(zt::file_exists(dir / "OUT.RCP") || zt::file_exists(dir / "OUT.R36")) << c.what;
  }
}

}  // namespace

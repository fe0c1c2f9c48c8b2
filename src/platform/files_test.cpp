#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <random>
#include <unistd.h>

#include "platform/fault.h"
#include "platform/files.h"
#include "support/songs.h"

namespace {

using zanto::File;
using zanto::FILE_BUFFER_SIZE;
using zanto::OpenMode;
using zt::Bytes;

// Byte i is seed + 7i + i/256, modulo 256. Without the last term the bytes would repeat every 256,
// and a block displaced by that much would pass; with it, byte 256 is seed + 1 where byte 0 is
// seed.
Bytes pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
  return b;
}

// The pattern of the third pass: records written, then a block read back from
// the middle and appended at the end, several times over, as in a repeat.
TEST(BufferedFile, ReadBackAfterWriteThenAppend) {
  zt::TempDir dir;
  std::string path = dir / "out";
  File f = zanto::file_create(path, OpenMode::read_write);
  ASSERT_TRUE(f.is_open());
  Bytes model;
  Bytes head = pattern(44, 1);
  ASSERT_EQ(zanto::file_write(f, head.data(), 44), 44);
  model = head;
  for (int copy = 0; copy < 3; ++copy) {
    Bytes events = pattern(4 * 40, static_cast<uint8_t>(10 + copy));
    for (size_t k = 0; k < events.size(); k += 4) ASSERT_EQ(zanto::file_write(f, &events[k], 4), 4);
    model.insert(model.end(), events.begin(), events.end());
    // Block: the last 100 bytes written, read back and appended twice.
    int64_t start = static_cast<int64_t>(model.size()) - 100;
    // start stays fixed while the file grows, so both rounds read the same bytes. For copy 0 the
    // model holds 44 + 160 = 204 bytes and start is 104; the two appends take it to 404.
    for (int twice = 0; twice < 2; ++twice) {
      if (copy != 1) {
        ASSERT_EQ(zanto::file_flush(f), 0);  // one round leaves the flush to the seek
      }
      ASSERT_EQ(zanto::file_seek(f, start), 0);
      Bytes block(100);
      ASSERT_EQ(zanto::file_read(f, block.data(), 100), 100);
      EXPECT_EQ(block, Bytes(model.begin() + start, model.begin() + start + 100));
      // In the first round the read already stops at the end. In the second it stops 100 bytes
      // short, and without this seek the write would fall on the copy just appended instead of
      // after it.
      ASSERT_EQ(zanto::file_seek_end(f), 0);
      ASSERT_EQ(zanto::file_write(f, block.data(), 100), 100);
      model.insert(model.end(), block.begin(), block.end());
    }
  }
  // The length field rewritten at the start, as at the end of a track.
  ASSERT_EQ(zanto::file_flush(f), 0);
  ASSERT_EQ(zanto::file_seek(f, 0), 0);
  uint8_t length[2] = {0x34, 0x12};
  // Overwrites two bytes in place: the length stays as it was, and the model changes only at 0 and
  // 1.
  ASSERT_EQ(zanto::file_write(f, length, 2), 2);
  model[0] = 0x34;
  model[1] = 0x12;
  ASSERT_EQ(zanto::file_close(f), 0);
  EXPECT_EQ(zt::read_file(path), model);
}

// Random reads, writes and seeks of record sizes, of sizes about the one
// that goes straight to the system, and of sizes beyond the buffer, checked
// step by step against a plain byte vector.
TEST(BufferedFile, AgreesWithAByteVectorUnderRandomOperations) {
  const long sizes[] = {1, 2, 4, 44, 1414, zanto::FILE_DIRECT_WRITE - 1, zanto::FILE_DIRECT_WRITE,
                        FILE_BUFFER_SIZE - 3, FILE_BUFFER_SIZE + 5};
  for (unsigned seed = 1; seed <= 8; ++seed) {
    zt::TempDir dir;
    std::string path = dir / "f";
    // Fixed seeds make a run repeatable, so the seed and step in a failure message are enough to
    // find it again.
    std::mt19937 rng(seed);
    File f = zanto::file_create(path, OpenMode::read_write);
    ASSERT_TRUE(f.is_open());
    Bytes model;
    size_t at = 0;
    for (int step = 0; step < 300; ++step) {
      // One step in four draws from all nine sizes, the others from the first four. Sizes above 44
      // thus come up in about one step in seven, leaving long runs of small records to gather in
      // the buffer between them.
      long n = sizes[rng() % (rng() % 4 == 0 ? 9 : 4)];
      switch (rng() % 5) {
        case 0:
        case 1: {
          Bytes data = pattern(static_cast<size_t>(n), static_cast<uint8_t>(rng()));
          ASSERT_EQ(zanto::file_write(f, data.data(), n), n);
          // Only the part past the end grows the model; the rest overwrites. With 10 bytes and at
          // = 8, a write of 4 replaces two bytes and extends the model to 12.
          if (model.size() < at + data.size()) model.resize(at + data.size());
          std::copy(data.begin(), data.end(), model.begin() + static_cast<long>(at));
          at += data.size();
          break;
        }
        case 2: {
          Bytes got(static_cast<size_t>(n));
          // A read gives what is left when that is less than n: with 10 bytes and at = 8, asking
          // for 4 expects 2. The inner min keeps the unsigned subtraction from wrapping.
          long expect = static_cast<long>(std::min(static_cast<size_t>(n), model.size() - std::min(at, model.size())));
          ASSERT_EQ(zanto::file_read(f, got.data(), n), expect) << "seed " << seed << " step " << step;
          got.resize(static_cast<size_t>(expect));
          ASSERT_EQ(got, Bytes(model.begin() + static_cast<long>(at), model.begin() + static_cast<long>(at) + expect))
              << "seed " << seed << " step " << step;
          at += static_cast<size_t>(expect);
          break;
        }
        case 3:
          // The + 1 lets the end itself be chosen, but nothing beyond it, so no write here leaves
          // a gap.
          at = model.empty() ? 0 : rng() % (model.size() + 1);
          ASSERT_EQ(zanto::file_seek(f, static_cast<int64_t>(at)), 0);
          break;
        case 4:
          ASSERT_EQ(zanto::file_seek_end(f), 0);
          at = model.size();
          break;
      }
    }
    ASSERT_EQ(zanto::file_close(f), 0);
    EXPECT_EQ(zt::read_file(path), model) << "seed " << seed;
  }
}

TEST(BufferedFile, SeekPastBufferedData) {
  zt::TempDir dir;
  // Reading: a seek beyond the data read ahead, and back before it.
  std::string in_path = dir / "in";
  Bytes content = pattern(3 * FILE_BUFFER_SIZE + 10, 3);
  zt::write_file(in_path, content);
  File in = zanto::file_open(in_path, OpenMode::read_only);
  ASSERT_TRUE(in.is_open());
  // Each offset is a different kind of move: the start, a short skip, a jump of more than a
  // buffer, a return to near the start, and the last four bytes, since 3 * FILE_BUFFER_SIZE + 6 +
  // 4 is the exact length of the content.
  for (int64_t offset : {int64_t{0}, int64_t{8}, 2 * FILE_BUFFER_SIZE + 1, int64_t{5}, 3 * FILE_BUFFER_SIZE + 6}) {
    uint8_t rec[4] = {};
    ASSERT_EQ(zanto::file_seek(in, offset), 0);
    ASSERT_EQ(zanto::file_read(in, rec, 4), 4) << offset;
    EXPECT_EQ(Bytes(rec, rec + 4), Bytes(content.begin() + offset, content.begin() + offset + 4)) << offset;
  }
  // Writing: a seek past the end leaves a gap of zeros before the next write.
  std::string out_path = dir / "out";
  File out = zanto::file_create(out_path, OpenMode::write_only);
  Bytes first = pattern(10, 9);
  Bytes second = pattern(4, 50);
  ASSERT_EQ(zanto::file_write(out, first.data(), 10), 10);
  ASSERT_EQ(zanto::file_seek(out, 100), 0);
  ASSERT_EQ(zanto::file_write(out, second.data(), 4), 4);
  ASSERT_EQ(zanto::file_close(out), 0);
  Bytes expect = first;
  // Bytes 10 to 99 are the gap, and the second write brings the length to 104.
  expect.resize(100, 0);
  expect.insert(expect.end(), second.begin(), second.end());
  EXPECT_EQ(zt::read_file(out_path), expect);
}

TEST(BufferedFile, ShortReadsAtTheEnd) {
  for (size_t size : {size_t{0}, size_t{3}, size_t{4}, size_t{10}, static_cast<size_t>(FILE_BUFFER_SIZE) + 2}) {
    zt::TempDir dir;
    Bytes content = pattern(size, 5);
    zt::write_file(dir / "f", content);
    File f = zanto::file_open(dir / "f", OpenMode::read_only);
    ASSERT_TRUE(f.is_open());
    Bytes got;
    uint8_t rec[4];
    long n;
    while ((n = zanto::file_read(f, rec, 4)) == 4) got.insert(got.end(), rec, rec + 4);
    // The loop ends at the first count other than 4, which must be the remainder: 10 bytes read as
    // 4, 4, 2. Lengths of 0 and 4 end with 0, not an error.
    EXPECT_EQ(n, static_cast<long>(size % 4)) << size;
    got.insert(got.end(), rec, rec + n);
    EXPECT_EQ(got, content) << size;
    EXPECT_EQ(zanto::file_read(f, rec, 4), 0) << size;
  }
}

// A work file reopened by its id, read whole or by records, for lengths
// about the buffer's; then one cut short and one grown after its reopen.
TEST(BufferedFile, ReopenedWorkFileReadsToTheLengthItHadAtItsReopen) {
  const long buffer = FILE_BUFFER_SIZE;
  for (long size : {0L, 3L, 4096L, buffer - 1, buffer, buffer + 5, 3 * buffer + 1}) {
    for (long chunk : {4L, 1000L, buffer, 4 * buffer}) {
      SCOPED_TRACE(testing::Message() << size << " bytes by " << chunk);
      zt::TempDir dir;
      std::string path = dir / "w";
      Bytes content = pattern(static_cast<size_t>(size), 9);
      zanto::FileId id;
      File made = zanto::file_create_exclusive(path, OpenMode::read_write, id, false);
      ASSERT_TRUE(made.is_open());
      if (size > 0) {
        ASSERT_EQ(zanto::file_write(made, content.data(), size), size);
      }
      // The bytes must be out of this handle before the reopen, which goes by the length the file
      // has at that moment.
      ASSERT_EQ(zanto::file_close(made), 0);
      File f = zanto::file_open_same(path, OpenMode::read_only, id);
      ASSERT_TRUE(f.is_open());
      Bytes got;
      Bytes part(static_cast<size_t>(chunk));
      long n;
      while ((n = zanto::file_read(f, part.data(), chunk)) > 0) got.insert(got.end(), part.begin(), part.begin() + n);
      EXPECT_EQ(n, 0);
      EXPECT_EQ(got, content);
      // The handle has met the end by now, and a seek must make it readable again. For size 3 it
      // goes to offset 1, and a request for 10 bytes returns 2.
      ASSERT_EQ(zanto::file_seek(f, size / 2), 0);
      Bytes rest(static_cast<size_t>(size - size / 2) + 8);
      EXPECT_EQ(zanto::file_read(f, rest.data(), static_cast<long>(rest.size())), size - size / 2);
    }
  }
  zt::TempDir dir;
  std::string path = dir / "w";
  Bytes content = pattern(20000, 3);
  zanto::FileId id;
  File made = zanto::file_create_exclusive(path, OpenMode::read_write, id, false);
  ASSERT_EQ(zanto::file_write(made, content.data(), 20000), 20000);
  ASSERT_EQ(zanto::file_close(made), 0);
  // Both handles are opened while the file has 20000 bytes and read nothing before it changes, so
  // neither has old content in its buffer.
  File cut = zanto::file_open_same(path, OpenMode::read_only, id);
  File grown = zanto::file_open_same(path, OpenMode::read_only, id);
  ASSERT_TRUE(cut.is_open() && grown.is_open());
  ASSERT_EQ(::truncate(path.c_str(), 7000), 0);
  Bytes got(30000);
  EXPECT_EQ(zanto::file_read(cut, got.data(), 30000), 7000) << "what is there, when less than at the reopen";
  EXPECT_EQ(zanto::file_read(cut, got.data(), 30000), 0);
  Bytes more = pattern(30000, 4);
  zt::write_file(path, more);
  // The count comes from the length at the reopen, the bytes from the file as it is now, which is
  // why they are compared with the new pattern.
  EXPECT_EQ(zanto::file_read(grown, got.data(), 30000), 20000) << "no more than its length at the reopen";
  EXPECT_EQ(Bytes(got.begin(), got.begin() + 20000), Bytes(more.begin(), more.begin() + 20000));
}

TEST(BufferedFile, DroppedHandleWritesWhatItHeld) {
  zt::TempDir dir;
  Bytes data = pattern(1414, 7);
  {
    File f = zanto::file_create(dir / "f", OpenMode::write_only);
    ASSERT_EQ(zanto::file_write(f, data.data(), 1414), 1414);
    // No flush or close is called, so the data can reach the disk only when moved goes out of
    // scope. The handle moved from must count as closed, or both would act on one file at the
    // closing brace.
    File moved = std::move(f);
    EXPECT_FALSE(f.is_open());
  }
  EXPECT_EQ(zt::read_file(dir / "f"), data);
}

TEST(BufferedFile, WriteToReadOnlyHandleFailsAtOnce) {
  zt::TempDir dir;
  zt::write_file(dir / "f", pattern(8, 1));
  File f = zanto::file_open(dir / "f", OpenMode::read_only);
  uint8_t rec[4] = {1, 2, 3, 4};
  EXPECT_EQ(zanto::file_write(f, rec, 4), -1);
  // The refused record must not stay pending, or this close would try to write it and fail.
  EXPECT_EQ(zanto::file_close(f), 0);
  EXPECT_EQ(zt::read_file(dir / "f"), pattern(8, 1));
}

// A device that takes no bytes: the write goes into the buffer, and the call
// that makes the buffer reach the system reports the failure.
TEST(BufferedFile, FlushFailureFailsTheCallThatFlushes) {
  enum class Then { close, flush, seek, seek_end, read, fill };
  for (Then then : {Then::close, Then::flush, Then::seek, Then::seek_end, Then::read, Then::fill}) {
    // Not through file_open, which takes regular files only.
    int fd = ::open("/dev/full", O_RDWR | O_CLOEXEC);
    if (fd < 0) GTEST_SKIP() << "no /dev/full here";
    File f = zanto::file_adopt(fd);
    uint8_t rec[4] = {1, 2, 3, 4};
    ASSERT_EQ(zanto::file_write(f, rec, 4), 4);
    int result = 0;
    switch (then) {
      case Then::close: result = zanto::file_close(f); break;
      case Then::flush: result = zanto::file_flush(f); break;
      case Then::seek: result = zanto::file_seek(f, 0); break;
      case Then::seek_end: result = zanto::file_seek_end(f); break;
      case Then::read: result = static_cast<int>(zanto::file_read(f, rec, 4)); break;
      case Then::fill: {
        Bytes more(FILE_BUFFER_SIZE);
        result = static_cast<int>(zanto::file_write(f, more.data(), FILE_BUFFER_SIZE));
        break;
      }
    }
    EXPECT_EQ(result, -1) << static_cast<int>(then);
    if (f.is_open()) {
      EXPECT_EQ(zanto::file_close(f), 0) << static_cast<int>(then);  // nothing left to flush
    }
  }
}

// A system call the table fails surfaces at the handle's call that makes it:
// a failed write at the flush that sends the bytes (which are then dropped),
// a failed close at the close, which lets the handle go all the same.
TEST(BufferedFile, TableFaultsSurfaceWhereTheCallIsMade) {
  struct Case {
    const char* call;
    int flush, close;
    size_t kept;  // bytes in the file afterwards
  };
  for (Case c : {Case{"write", -1, 0, 0}, Case{"close", 0, -1, 16}}) {
    SCOPED_TRACE(c.call);
    zt::TempDir dir;
    zanto::fault_arm(c.call, 1, "watched");
    File f = zanto::file_create(dir / "watched", OpenMode::write_only);
    for (int k = 1; k <= 4; ++k) {
      Bytes rec = pattern(4, static_cast<uint8_t>(k));
      EXPECT_EQ(zanto::file_write(f, rec.data(), 4), 4);
    }
    EXPECT_EQ(zanto::file_flush(f), c.flush);
    EXPECT_EQ(zanto::file_close(f), c.close);
    EXPECT_FALSE(f.is_open());
    EXPECT_TRUE(zanto::fault_fired());
    zanto::fault_disarm();
    EXPECT_EQ(zt::read_file(dir / "watched").size(), c.kept);
  }
}

}  // namespace

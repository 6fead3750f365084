// Reading files by position: a regular file costs the bytes asked for, whatever its
// length; a source without a size is read only as far as asked, and refused past its cap.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/Errors.h"
#include "base/Limits.h"
#include "io/ByteSource.h"
#include "io/FileIdentity.h"
#include "support/TestFiles.h"

namespace tarvello {
namespace {

using Bytes = std::vector<std::uint8_t>;

// bytesRead counts only bytes handed back: 3 from the first read, 2 from the read at 4 that asks
// for 100 but finds only two left, and none from reads at or past the end, so 5 in all.
TEST(ByteSource, RegularFileIsReadWhereAskedAndShortOnlyAtItsEnd) {
  test::TempDir dir;
  const std::string path = dir.write("bytes.bin", Bytes{1, 2, 3, 4, 5, 6});
  std::unique_ptr<ByteSource> source = openByteSource(path);
  EXPECT_EQ(source->size(), 6u);
  EXPECT_EQ(source->read(2, 3), (Bytes{3, 4, 5}));
  EXPECT_EQ(source->read(4, 100), (Bytes{5, 6}));
  EXPECT_EQ(source->read(6, 1), Bytes{});
  EXPECT_EQ(source->read(std::uint64_t{1} << 40, 1), Bytes{});
  EXPECT_EQ(source->bytesRead(), 5u);
}

TEST(ByteSource, SparseFileOfManyGibibytesCostsOnlyTheBytesAsked) {
  test::TempDir dir;
  const std::string path = dir.write("sparse.bin", Bytes{9, 8, 7});
  // A hole needs no disk: the file claims 100 GiB and holds three bytes.
  ASSERT_EQ(::truncate(path.c_str(), std::int64_t{100} << 30), 0);
  std::unique_ptr<ByteSource> source = openByteSource(path);
  // The size is the length truncate set, not the three bytes written.
  EXPECT_EQ(source->size(), std::uint64_t{100} << 30);
  EXPECT_EQ(source->read(1, 2), (Bytes{8, 7}));
  // The last two bytes lie in the hole and read as zeros; asking for 16 there gets only 2.
  EXPECT_EQ(source->read((std::uint64_t{100} << 30) - 2, 16), (Bytes{0, 0}));
  // 2 + 2 = 4 bytes, so none of the 100 GiB beyond the bytes returned were read.
  EXPECT_EQ(source->bytesRead(), 4u);
}

TEST(ByteSource, FoldersAndMissingFilesFailToOpenNamingThePath) {
  test::TempDir dir;
  // Each path must fail to open, and the message must hold the path made absolute.
  for (const std::string& path : {dir.file("missing.ico"), dir.file("")}) {
    try {
      openByteSource(path);
      FAIL() << path;
    } catch (const EFOpenError& e) {
      EXPECT_NE(e.message().find(absolutePath(path)), std::string::npos) << e.message();
    }
  }
}

class UnsizedByteSource : public testing::Test {
 protected:
  // Puts back the default cap, so a cap one test lowers does not carry into later tests.
  void TearDown() override { limits::setMaxStorageBytes(limits::kMaxStorageBytes); }
};

TEST_F(UnsizedByteSource, EndlessDeviceIsReadOnlyAsFarAsAsked) {
  // A small cap, so the endless device reaches it after 256 KiB.
  limits::setMaxStorageBytes(256 * 1024);
  std::unique_ptr<ByteSource> source = openByteSource("/dev/zero");
  EXPECT_EQ(source->read(10, 6), Bytes(6, 0));
  // One chunk, not the cap.
  EXPECT_LE(source->bytesRead(), 64u * 1024);
  // A read at 200 KiB brings the source in about as far as that offset, still within the cap.
  EXPECT_EQ(source->read(200 * 1024, 2), Bytes(2, 0));
  EXPECT_LE(source->bytesRead(), 256u * 1024 + 1);
  try {
    // An endless source has no end to measure, so size() must throw, naming the cap as
    // byteCountText writes it.
    source->size();
    FAIL() << "an endless source has a size";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.message(),
              "Cannot open file \"/dev/zero\". File too large: a source without a size is read "
              "up to 256 KiB");
  }
  // Failing on size() still reads at most one byte past the cap.
  EXPECT_LE(source->bytesRead(), 256u * 1024 + 1);
}

TEST_F(UnsizedByteSource, PipeIsKeptSoEarlierBytesCanBeReadAgain) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  Bytes bytes(5000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  // The write finishes with no reader, because the pipe takes all 5000 bytes before the source is
  // opened.
  ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(ends[1]);
  // The write end is closed first, so reading stops at byte 5000.
  std::unique_ptr<ByteSource> source = openByteSource("/dev/fd/" + std::to_string(ends[0]));
  ::close(ends[0]);
  // At 4990, a read of 20 gets only the last 10 bytes.
  EXPECT_EQ(source->read(4990, 20), Bytes(bytes.begin() + 4990, bytes.end()));
  // Going back to offset 0 works because the bytes already read from the pipe are kept.
  EXPECT_EQ(source->read(0, 3), Bytes(bytes.begin(), bytes.begin() + 3));
  // The size is known once the end has been reached.
  EXPECT_EQ(source->size(), 5000u);
}

// A pipe says whether it knows its size, and one longer than the cap serves every read
// that stays within the cap, whatever its reads bring in past what was asked; only a
// reader asking past the cap is refused.
TEST_F(UnsizedByteSource, PipeLongerThanTheCapServesReadsWithinIt) {
  // A 16 KiB cap against 40 KiB in the pipe.
  limits::setMaxStorageBytes(16 * 1024);
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const Bytes bytes(40 * 1024, 0x5A);
  ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(ends[1]);
  std::unique_ptr<ByteSource> source = openByteSource("/dev/fd/" + std::to_string(ends[0]));
  ::close(ends[0]);
  EXPECT_FALSE(source->knowsSize());
  EXPECT_EQ(source->read(0, 1000), Bytes(1000, 0x5A));
  // A read that ends exactly at the cap is served, while one byte more at 360 is refused.
  EXPECT_EQ(source->read(16 * 1024 - 4, 4), Bytes(4, 0x5A));
  EXPECT_THROW(source->read(16 * 1024 - 4, 5), EFOpenError);
  EXPECT_THROW(source->size(), EFOpenError);
  test::TempDir dir;
  // A regular file knows its size, unlike the pipe.
  EXPECT_TRUE(openByteSource(dir.write("file.bin", Bytes{1}))->knowsSize());
}

TEST(FileIdentity, SameFileThroughLinksAndSpellingsOthersDiffer) {
  test::TempDir dir;
  const std::string file = dir.write("a.png", Bytes{1});
  const std::string other = dir.write("b.png", Bytes{1});
  ASSERT_EQ(::symlink(file.c_str(), dir.file("link.png").c_str()), 0);
  ASSERT_TRUE(identityOf(file));
  // A link and a spelling with "./" both give the same identity as the file itself.
  EXPECT_EQ(identityOf(dir.file("link.png")), identityOf(file));
  EXPECT_EQ(identityOf(dir.file("./a.png")), identityOf(file));
  EXPECT_NE(identityOf(other), identityOf(file));
  // A path with no file behind it has no identity.
  EXPECT_EQ(identityOf(dir.file("missing.png")), std::nullopt);
}

TEST(ByteCountText, LargestExactUnit) {
  // 1 GiB is written as 1024 MiB, 3072 as 3 KiB, 1536 in bytes since it is no whole number of KiB,
  // and a single byte takes the singular.
  EXPECT_EQ(limits::byteCountText(std::uint64_t{1} << 30), "1024 MiB");
  EXPECT_EQ(limits::byteCountText(256 * 1024), "256 KiB");
  EXPECT_EQ(limits::byteCountText(3072), "3 KiB");
  EXPECT_EQ(limits::byteCountText(1536), "1536 bytes");
  EXPECT_EQ(limits::byteCountText(1), "1 byte");
}

}  // namespace
}  // namespace tarvello

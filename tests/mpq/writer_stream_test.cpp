// The streamed forms of the writer: what reaches the sink, and when; the sinks into a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "allocation_meter.h"
#include "common/errno_text.h"
#include "common/file_write.h"
#include "mpq/mpq_compare_sink.h"
#include "mpq/mpq_file_sink.h"
#include "mpq/mpq_pack_file.h"
#include "mpq/mpq_writer.h"
#include "support/recipe_fixture.h"
#include "support/temp_dir.h"
#include "support/mpq_crypt_table.h"

namespace gf {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

using test::crypt_table;

// Rows of `count` files of `size` bytes (file i is make(i, size)), of the given flags and style, with the packed size each takes where it lands.
std::vector<RecipeRow> rows_of(const RecipeMeta& meta, std::size_t count, std::size_t size, std::uint32_t flags,
                               CompressionStyle style = CompressionStyle::Z6,
                               Bytes (*make)(std::uint64_t, std::size_t) = test::mixed_bytes) {
  std::vector<RecipeRow> rows;
  std::uint64_t position = meta.fmt != 0 ? 44 : 32;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string name = "Dir\\file" + std::to_string(i) + ".bin";
    const Bytes stored = mpq_pack_file(crypt_table(), name, make(i, size), flags,
                                       std::uint64_t{512} << meta.bshift, static_cast<std::uint32_t>(position), style);
    rows.push_back(RecipeRow{i, flags, size, stored.size(), style, std::to_string(i), name, std::nullopt});
    position += stored.size();
  }
  return rows;
}

// The archive streamed into a file made anew at `path`, through the file sink.
Result<std::uint64_t> build_into_file(const RecipeMeta& meta, std::span<const RecipeRow> rows,
                                      const MpqBlockSupplier& supply, const fs::path& path,
                                      const MpqBuildOptions& options) {
  auto fd = create_fresh_file(path);
  if (!fd) return fail(fd.error());
  MpqFileSink file(fd->get());
  auto size = mpq_build_streamed(crypt_table(), meta, rows, supply, nullptr, file, options);
  if (auto closed = fd->close(); !closed && size) return fail(closed.error());
  return size;
}

// Records the calls it gets in `events` and keeps the bytes where they were written.
struct RecordingSink final : MpqArchiveSink {
  std::vector<std::string>& events;
  Bytes bytes;
  std::size_t writes = 0;
  std::size_t fail_at_write = SIZE_MAX;
  explicit RecordingSink(std::vector<std::string>& events_) : events(events_) {}
  Status write(std::uint64_t offset, std::span<const std::span<const std::uint8_t>> pieces) override {
    events.push_back("write " + std::to_string(offset));
    if (writes++ >= fail_at_write) return fail("No space left on device");
    for (const auto piece : pieces) {
      if (bytes.size() < offset + piece.size()) bytes.resize(offset + piece.size());
      std::copy(piece.begin(), piece.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
      offset += piece.size();
    }
    return {};
  }
};

// Blocks reach the sink as soon as they are stored, in row order, each right after the one
// before; then the tables, then the header. The bytes are those of the in-memory build.
TEST(MpqBuildStreamed, BlocksGoOutInRowOrderAsSoonAsStored) {
  const RecipeMeta meta{0, 3, 16, 0, {2}, 0xFFFF};
  const auto rows = rows_of(meta, 4, 5000, 0x84030200);
  const MpqBlockSupplier supply = [](const RecipeRow& row) -> Result<Bytes> {
    return test::mixed_bytes(row.block_index, row.unpacked_size);
  };
  const auto in_memory = mpq_build(crypt_table(), meta, rows, supply, nullptr);
  ASSERT_TRUE(in_memory) << in_memory.error();

  for (const unsigned threads : {1u, 4u}) {
    std::vector<std::string> events;
    RecordingSink sink(events);
    const auto supplier = [&](const RecipeRow& row) {
      events.push_back("supply " + std::to_string(row.block_index));
      return supply(row);
    };
    // A bound of one byte keeps one block in flight: the next is asked for only after the
    // one before has been written.
    const auto size = mpq_build_streamed(crypt_table(), meta, rows, supplier, nullptr, sink, {threads, 1});
    ASSERT_TRUE(size) << size.error();
    std::vector<std::string> expected;
    std::uint64_t position = 32;
    for (const RecipeRow& row : rows) {
      expected.push_back("supply " + std::to_string(row.block_index));
      expected.push_back("write " + std::to_string(position));
      position += row.packed_size;
    }
    expected.push_back("write " + std::to_string(position));
    expected.push_back("write 0");
    EXPECT_EQ(events, expected);
    EXPECT_EQ(*size, in_memory->size());
    EXPECT_EQ(sink.bytes, *in_memory);
  }

  // A sink that fails ends the build with its text; nothing more is asked for.
  std::vector<std::string> events;
  RecordingSink failing(events);
  failing.fail_at_write = 2;  // the third block
  const auto supplier = [&](const RecipeRow& row) {
    events.push_back("supply " + std::to_string(row.block_index));
    return supply(row);
  };
  const auto size = mpq_build_streamed(crypt_table(), meta, rows, supplier, nullptr, failing, {1, 1});
  ASSERT_FALSE(size);
  EXPECT_EQ(size.error(), "No space left on device");
  EXPECT_EQ(events.back(), "write " + std::to_string(32 + rows[0].packed_size + rows[1].packed_size));
  EXPECT_EQ(events.size(), 6u);
}

TEST(MpqBuildStreamed, FilesGetTheBytesOfTheInMemoryBuild) {
  const RecipeMeta meta{1, 3, 64, 0, {}, 0xFFFF};
  const auto rows = rows_of(meta, 30, 70000, 0x80030200);
  const MpqBlockSupplier supply = [](const RecipeRow& row) -> Result<Bytes> {
    return test::mixed_bytes(row.block_index, row.unpacked_size);
  };
  const auto in_memory = mpq_build(crypt_table(), meta, rows, supply, nullptr);
  ASSERT_TRUE(in_memory) << in_memory.error();
  test::TempDir dir;
  const auto size = build_into_file(meta, rows, supply, dir / "out.mpq", {4, 200000});
  ASSERT_TRUE(size) << size.error();
  EXPECT_EQ(*size, in_memory->size());
  EXPECT_EQ(test::read_bytes(dir / "out.mpq"), *in_memory);
}

// The comparing sink passes every piece on and tells whether the archive equals the file it
// is compared with, wherever the two differ: in a block, in the header (written last), in
// their lengths.
TEST(MpqBuildStreamed, ComparingSinkTellsAnIdenticalArchiveFromADifferentOne) {
  const RecipeMeta meta{0, 3, 16, 0, {}, 0xFFFF};
  const auto rows = rows_of(meta, 5, 9000, 0x80030200);
  const MpqBlockSupplier supply = [](const RecipeRow& row) -> Result<Bytes> {
    return test::mixed_bytes(row.block_index, row.unpacked_size);
  };
  const auto archive = mpq_build(crypt_table(), meta, rows, supply, nullptr);
  ASSERT_TRUE(archive) << archive.error();
  test::TempDir dir;
  const auto compare_with = [&](const Bytes& original, const MpqBlockSupplier& supplier) {
    test::write_file(dir / "original.mpq", original);
    const int original_fd = ::open((dir / "original.mpq").c_str(), O_RDONLY | O_CLOEXEC);
    const int out_fd = ::open((dir / "out.mpq").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    MpqFileSink file(out_fd);
    MpqComparingSink sink(file, original_fd);
    const auto size = mpq_build_streamed(crypt_table(), meta, rows, supplier, nullptr, sink, {2, 10000});
    ::close(out_fd);
    ::close(original_fd);
    EXPECT_TRUE(size) << size.error();
    EXPECT_EQ(test::read_bytes(dir / "out.mpq"), *archive) << "the archive is written whole all the same";
    return size && sink.identical(*size);
  };
  EXPECT_TRUE(compare_with(*archive, supply));
  Bytes other_block = *archive;
  other_block[40] ^= 1;
  EXPECT_FALSE(compare_with(other_block, supply));
  Bytes other_header = *archive;
  other_header[0x1C] ^= 1;
  EXPECT_FALSE(compare_with(other_header, supply));
  Bytes longer = *archive;
  longer.push_back(0);
  EXPECT_FALSE(compare_with(longer, supply));
  EXPECT_FALSE(compare_with(Bytes(archive->begin(), archive->end() - 1), supply));
}

// A file that refuses the bytes (here one open for reading only): the first failed write is
// kept, and either ends the build with the system's text or lets it run to its end.
TEST(MpqBuildStreamed, AFileSinkKeepsItsFirstFailureAndEndsTheBuildOnlyWhenAskedTo) {
  const RecipeMeta meta{0, 3, 16, 0, {}, 0xFFFF};
  const auto rows = rows_of(meta, 4, 9000, 0x80030200);
  const MpqBlockSupplier supply = [](const RecipeRow& row) -> Result<Bytes> {
    return test::mixed_bytes(row.block_index, row.unpacked_size);
  };
  const auto archive = mpq_build(crypt_table(), meta, rows, supply, nullptr);
  ASSERT_TRUE(archive) << archive.error();
  test::TempDir dir;
  test::write_file(dir / "read-only.mpq", "");
  const std::string refused = errno_text(EBADF);
  for (const auto after : {MpqFileSink::AfterFailure::EndTheBuild, MpqFileSink::AfterFailure::TakeTheRest}) {
    const bool ends = after == MpqFileSink::AfterFailure::EndTheBuild;
    SCOPED_TRACE(ends ? "ends the build" : "takes the rest");
    const int fd = ::open((dir / "read-only.mpq").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    MpqFileSink sink(fd, after);
    const auto size = mpq_build_streamed(crypt_table(), meta, rows, supply, nullptr, sink);
    ::close(fd);
    if (ends) {
      ASSERT_FALSE(size);
      EXPECT_EQ(size.error(), refused);
    } else {
      ASSERT_TRUE(size) << size.error();
      EXPECT_EQ(*size, archive->size());
    }
    EXPECT_EQ(sink.failure(), std::optional<std::string>(refused));
    EXPECT_EQ(fs::file_size(dir / "read-only.mpq"), 0u);

    // A file that takes the bytes: no failure, the archive whole.
    const int out_fd = ::open((dir / "out.mpq").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(out_fd, 0);
    MpqFileSink good(out_fd, after);
    const auto written = mpq_build_streamed(crypt_table(), meta, rows, supply, nullptr, good);
    ::close(out_fd);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(good.failure(), std::nullopt);
    EXPECT_EQ(test::read_bytes(dir / "out.mpq"), *archive);
  }
}

// However large the archive, a streamed build holds the blocks in flight and the tables:
// 64 MiB of files stored raw through an 8 MiB bound.
TEST(MpqBuildStreamed, PeakMemoryFollowsTheInFlightBoundNotTheArchive) {
  const RecipeMeta meta{0, 3, 64, 0, {}, 0xFFFF};
  constexpr std::size_t kFile = 4 << 20;
  // Stored raw, the files' contents do not matter; quick to make, they keep the test short.
  const auto make = [](std::uint64_t seed, std::size_t size) { return Bytes(size, static_cast<std::uint8_t>(seed)); };
  const auto rows = rows_of(meta, 16, kFile, 0x80000200, CompressionStyle::Raw, make);
  const MpqBlockSupplier supply = [&](const RecipeRow& row) -> Result<Bytes> {
    return make(row.block_index, row.unpacked_size);
  };
  test::TempDir dir;
  const test::AllocationPeak peak;
  const auto size = build_into_file(meta, rows, supply, dir / "big.mpq", {4, 8 << 20});
  ASSERT_TRUE(size) << size.error();
  EXPECT_GT(*size, 16 * kFile);
  // Each block in flight holds its file and its stored sectors.
  EXPECT_LT(peak.bytes_above_start(), 2 * (8 << 20) + 2 * kFile);
}

}  // namespace
}  // namespace gf

// Build mode's reads from a 3.3.5a client of real size: one archive of 50,000 files (a hash
// table of 65,536 slots, as the large client archives have) and a recipe whose 5,600 rows,
// as many as a real recipe takes from the client, each read one of them through the index.
//
//   client335_bench [Google Benchmark options]
//
// BM_IndexClient builds the index (opens the archive, reads its listfile); BM_ReadRows reads
// every row's file through one index; BM_BuildFromClient is build-mpq's path: the index
// built, then the archive built from it into nothing. The client is made once, in a folder
// under the temporary folder that is removed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "common/file_write.h"
#include "mpq/mpq_file_sink.h"
#include "mpq/mpq_pack_file.h"
#include "mpq/mpq_writer.h"
#include "build_mode/client335_index.h"
#include "support/recipe_fixture.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kFiles = 50000;
constexpr std::size_t kRows = 5600;
constexpr std::uint32_t kFlags = 0x80000200;  // exists, compressed in sectors
constexpr std::uint16_t kSectorShift = 3;
constexpr std::uint64_t kSectorSize = 512u << kSectorShift;

std::string file_name(std::size_t i) {
  char name[64];
  std::snprintf(name, sizeof name, "World\\Generated\\Dir%03zu\\File%05zu.blp", i % 500, i);
  return name;
}

// From a few hundred bytes to about 8 KiB, of mixed compressibility.
Bytes file_bytes(std::size_t i) { return gf::test::mixed_bytes(i, 256 + (i * 2654435761u) % 8192); }

std::string listfile_text() {
  std::string text;
  for (std::size_t i = 0; i < kFiles; ++i) text += file_name(i) + "\r\n";
  return text;
}

// The recipe rows of every file (not encrypted, so a stored length does not depend on where
// the block lands), their packed sizes worked out on every core.
std::vector<gf::RecipeRow> file_rows() {
  const gf::MpqCryptTable table;
  std::vector<gf::RecipeRow> rows(kFiles);
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < cores; ++t) {
    workers.emplace_back([&, t] {
      for (std::size_t i = t; i < kFiles; i += cores) {
        const Bytes bytes = file_bytes(i);
        gf::RecipeRow& row = rows[i];
        row.block_index = i;
        row.flags = kFlags;
        row.unpacked_size = bytes.size();
        row.name = file_name(i);
        row.source = "wotlk:common:" + row.name;
        row.packed_size =
            gf::mpq_pack_file(table, row.name, bytes, kFlags, kSectorSize, 0, gf::CompressionStyle::Z6).size();
      }
    });
  }
  for (auto& worker : workers) worker.join();
  return rows;
}

[[noreturn]] void fail(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::exit(1);
}

class Discard final : public gf::MpqArchiveSink {
 public:
  gf::Status write(std::uint64_t, std::span<const std::span<const std::uint8_t>>) override { return {}; }
};

struct Client {
  gf::test::TempDir dir;
  fs::path data = dir / "Data";
  std::vector<gf::RecipeRow> rows;  // the recipe: every ninth file of the archive
  gf::RecipeMeta meta;

  Client() {
    const gf::MpqCryptTable table;
    std::vector<gf::RecipeRow> all = file_rows();
    const std::string listfile = listfile_text();
    gf::RecipeRow list;
    list.block_index = kFiles;
    list.flags = kFlags;
    list.unpacked_size = listfile.size();
    list.name = "(listfile)";
    list.packed_size =
        gf::mpq_pack_file(table, list.name, Bytes(listfile.begin(), listfile.end()), kFlags, kSectorSize, 0,
                          gf::CompressionStyle::Z6)
            .size();
    all.push_back(list);
    gf::RecipeMeta archive_meta;
    archive_meta.bshift = kSectorShift;
    archive_meta.htc = 65536;
    fs::create_directories(data);
    const auto supply = [&](const gf::RecipeRow& row) -> gf::Result<Bytes> {
      if (row.block_index == kFiles) return Bytes(listfile.begin(), listfile.end());
      return file_bytes(row.block_index);
    };
    auto fd = gf::create_fresh_file(data / "common.MPQ");
    if (!fd) fail("client archive: " + fd.error());
    gf::MpqFileSink file(fd->get());
    if (auto built = gf::mpq_build_streamed(table, archive_meta, all, supply, nullptr, file); !built)
      fail("client archive: " + built.error());
    if (auto closed = fd->close(); !closed) fail("client archive: " + closed.error());
    meta.bshift = kSectorShift;
    meta.htc = 16384;
    for (std::size_t k = 0; k < kRows; ++k) {
      gf::RecipeRow row = all[(k * 9) % kFiles];
      row.block_index = k;
      rows.push_back(std::move(row));
    }
  }
};

Client& client() {
  static Client c;
  return c;
}

gf::Client335Index index_of(benchmark::State& state) {
  auto index = gf::Client335Index::build(client().data.string());
  if (!index) {
    state.SkipWithError(index.error().c_str());
    std::exit(1);
  }
  return std::move(*index);
}

// The path of a "wotlk:common:" source.
std::string_view source_path(const gf::RecipeRow& row) { return std::string_view(row.source).substr(13); }

void BM_IndexClient(benchmark::State& state) {
  client();
  for (auto _ : state) benchmark::DoNotOptimize(index_of(state));
}

void BM_ReadRows(benchmark::State& state) {
  const auto& rows = client().rows;
  const gf::Client335Index index = index_of(state);
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    for (const auto& row : rows) {
      const auto file = index.read(source_path(row), "common");
      if (!file || file->size() != row.unpacked_size) {
        state.SkipWithError("a row's file was not read");
        return;
      }
      bytes += file->size();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["reads/s"] = benchmark::Counter(static_cast<double>(state.iterations() * rows.size()),
                                                 benchmark::Counter::kIsRate);
}

void BM_BuildFromClient(benchmark::State& state) {
  const Client& c = client();
  const gf::MpqCryptTable table;
  for (auto _ : state) {
    const gf::Client335Index index = index_of(state);
    Discard nothing;
    const auto supply = [&](const gf::RecipeRow& row) -> gf::Result<Bytes> {
      if (auto file = index.read(source_path(row), "common")) return std::move(*file);
      return gf::fail("not in the client: " + row.source);
    };
    const auto built = gf::mpq_build_streamed(table, c.meta, c.rows, supply, nullptr, nothing);
    if (!built) {
      state.SkipWithError(built.error().c_str());
      return;
    }
  }
}

BENCHMARK(BM_IndexClient)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadRows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BuildFromClient)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

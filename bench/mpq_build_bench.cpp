// Throughput of mpq_build on a large generated recipe (z6 sectors of 4 KiB), sequential and
// on every core, next to StormLib writing the same files with zlib in the same run.
//
//   mpq_build_bench [megabytes of unpacked data, default 256] [threads, default: cores]
//
// Our figures are for the archive built in memory, and then also written to a file in the
// temporary folder; StormLib's always include its writes to a file there.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/file_write.h"
#include "mpq/mpq_pack_file.h"
#include "mpq/mpq_writer.h"
#include "support/recipe_fixture.h"
#include "support/storm_archive.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

// File flags of every block: the file exists and is compressed, with no encryption flag, so a
// block's stored form does not depend on where it lands in the archive.
constexpr std::uint32_t kFlags = 0x80000200;
constexpr std::uint16_t kSectorShift = 3;
// 512 << 3 gives sectors of 4096 bytes.
constexpr std::uint64_t kSectorSize = 512u << kSectorShift;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Adds files until their sizes reach total_bytes, so the total overshoots by at most the last
// file; a total of zero gives no files.
std::vector<gf::test::StormFile> generate_files(std::uint64_t total_bytes) {
  std::vector<gf::test::StormFile> files;
  std::uint64_t made = 0;
  for (std::uint64_t i = 0; made < total_bytes; ++i) {
    // Sizes from 1 KiB to about 1 MiB, as game files run.
    const std::size_t size = 1024 + (i * 2654435761u) % (1024 * 1024);
    files.push_back({"Data\\Generated\\file" + std::to_string(i) + ".bin", gf::test::mixed_bytes(i, size), kFlags, 0});
    made += size;
  }
  return files;
}

// The recipe rows, each block's packed size worked out beforehand on all cores (the blocks
// are not encrypted, so their stored forms do not depend on their positions).
std::vector<gf::RecipeRow> plan_rows(const gf::MpqCryptTable& table, const std::vector<gf::test::StormFile>& files,
                                     unsigned threads) {
  // Sized beforehand so each worker writes only its own slots and no lock is needed; worker t
  // takes rows t, t + threads, t + 2·threads, and so on.
  std::vector<gf::RecipeRow> rows(files.size());
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (std::size_t i = t; i < files.size(); i += threads) {
        // Packed at position 0 only to learn the stored length the recipe must state.
        const auto stored =
            gf::mpq_pack_file(table, files[i].name, files[i].data, kFlags, kSectorSize, 0, gf::CompressionStyle::Z6);
        // block_index is the file's index, which is what time_build's supplier looks up in files.
        rows[i] = gf::RecipeRow{i, kFlags, files[i].data.size(), stored.size(), gf::CompressionStyle::Z6,
                                std::to_string(i), files[i].name, std::nullopt};
      }
    });
  }
  for (auto& worker : workers) worker.join();
  return rows;
}

struct Run {
  double seconds = 0;
  std::uint64_t archive_bytes = 0;
};

Run time_build(const gf::MpqCryptTable& table, const gf::RecipeMeta& meta, const std::vector<gf::RecipeRow>& rows,
               const std::vector<gf::test::StormFile>& files, unsigned threads,
               const std::filesystem::path* write_to) {
  // Returns a copy of the file's bytes, so the copy counts in the timed build.
  const auto supplier = [&](const gf::RecipeRow& row) -> gf::Result<Bytes> { return files[row.block_index].data; };
  const auto start = Clock::now();
  // The threads count goes into MpqBuildOptions, so the same rows are timed on 1 thread and on
  // many.
  auto archive = gf::mpq_build(table, meta, rows, supplier, nullptr, gf::MpqBuildOptions{threads});
  if (!archive) {
    std::fprintf(stderr, "build failed: %s\n", archive.error().c_str());
    std::exit(1);
  }
  // A null write_to means an in-memory run; otherwise the atomic file write is inside the timed
  // span.
  if (write_to != nullptr) {
    if (auto written = gf::write_file_atomic(*write_to, *archive); !written) {
      std::fprintf(stderr, "write failed: %s\n", written.error().c_str());
      std::exit(1);
    }
  }
  // The size of the archive built in memory, whether or not it was written.
  return Run{seconds_since(start), archive->size()};
}

void report(const char* what, std::uint64_t unpacked, const Run& run) {
  // The rate uses the unpacked bytes, not the archive's size: 256e6 bytes in 2 s gives 128.0 MB/s.
  std::printf("%-44s %8.2f s  %8.1f MB/s  (%llu bytes)\n", what, run.seconds, unpacked / 1e6 / run.seconds,
              static_cast<unsigned long long>(run.archive_bytes));
}

}  // namespace

int main(int argc, char** argv) try {
  const std::uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 256;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  // This count only applies to the timed builds; the planning in plan_rows always uses every core.
  const unsigned threads = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : cores;

  const gf::MpqCryptTable table;
  const auto files = generate_files(megabytes * 1000 * 1000);
  std::uint64_t unpacked = 0;
  for (const auto& f : files) unpacked += f.data.size();
  gf::RecipeMeta meta;
  meta.bshift = kSectorShift;
  meta.htc = 1;
  while (meta.htc <= files.size() * 2) meta.htc *= 2;
  meta.locale = 0xFF000000;
  const auto rows = plan_rows(table, files, cores);
  std::printf("%zu files, %.1f MB unpacked, z6 sectors of %llu bytes, %u cores\n", files.size(), unpacked / 1e6,
              static_cast<unsigned long long>(kSectorSize), cores);

  const auto folder = std::filesystem::temp_directory_path() / ("mpq_build_bench." + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto ours_path = folder / "ours.mpq";
  const auto storm_path = folder / "storm.mpq";

  // Sequential first, then parallel in memory, then parallel with the file write; only the last
  // one writes ours.mpq.
  const Run sequential = time_build(table, meta, rows, files, 1, nullptr);
  const Run parallel = time_build(table, meta, rows, files, threads, nullptr);
  const Run parallel_written = time_build(table, meta, rows, files, threads, &ours_path);

  gf::test::StormArchiveOptions options;
  options.sector_size = static_cast<std::uint32_t>(kSectorSize);
  // Half the hash table, which is more than the file count because htc exceeds twice it: 2048
  // allows 1024 files for 1000.
  options.max_files = meta.htc / 2;
  const auto storm_start = Clock::now();
  gf::test::write_storm_archive(storm_path, files, options);
  // StormLib's time covers its whole write to storm.mpq, and its size is read before the folder is
  // removed.
  const Run storm{seconds_since(storm_start), std::filesystem::file_size(storm_path)};
  std::filesystem::remove_all(folder);

  report("mpq_build, 1 thread (in memory)", unpacked, sequential);
  const std::string label = "mpq_build, " + std::to_string(threads) + " threads (in memory)";
  report(label.c_str(), unpacked, parallel);
  const std::string written = "mpq_build, " + std::to_string(threads) + " threads + file write";
  report(written.c_str(), unpacked, parallel_written);
  report("StormLib SFileCreateFile/WriteFile (zlib)", unpacked, storm);
  // Compared against the parallel in-memory build; above 1 means StormLib took longer. With 8
  // cores the goal printed is 4.0x.
  std::printf("parallel / StormLib: %.2fx (goal: cores / 2 = %.1fx)\n", storm.seconds / parallel.seconds, cores / 2.0);
  return 0;
} catch (const std::exception& error) {
  std::fprintf(stderr, "benchmark failed: %s\n", error.what());
  return 1;
}

// "build-mpq" end to end, run as a process from start to exit, next to StormLib writing the
// same files (read from disk, zlib, on one thread, as smpq does) in a process of its own;
// both peak memories (maximum resident set) are measured by the kernel.
//
//   build_mpq_bench [megabytes of unpacked data, default 256]
//       the comparison: time, peak memory, and the ratio of the two times
//   build_mpq_bench --patch-3
//       a synthetic recipe the size of patch-3.mpq (2.96 GB unpacked): build-mpq's peak
//       memory must stay under 1 GB; exits 1 when it does not
//
// Everything is made in a folder under the temporary folder and removed at the end.
#include <StormLib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/file_write.h"
#include "mpq/mpq_file_sink.h"
#include "mpq/mpq_pack_file.h"
#include "mpq/mpq_writer.h"
#include "support/recipe_fixture.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kFlags = 0x80000200;
constexpr std::uint16_t kSectorShift = 3;
constexpr std::uint64_t kSectorSize = 512u << kSectorShift;
constexpr const char* kStem = "bench";

struct Measured {
  double seconds = 0;
  double peak_mb = 0;
  int exit_code = -1;
};

// The peak of a process counts what it held before its exec, and a child forked from this
// process starts with all of this process's memory. So the command runs under a fresh copy
// of this program ("--measure"), small when it forks, which reports the command's peak
// (KiB) and exit code on its standard output.
int measure_child(char** command) {
  const pid_t pid = ::fork();
  if (pid < 0) return 127;
  if (pid == 0) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) ::_exit(127);
    ::execv(command[0], command);
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) return 127;
  std::printf("%ld %d\n", usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  return 0;
}

Measured run_process(const std::vector<std::string>& args) {
  std::vector<std::string> wrapped = {"/proc/self/exe", "--measure"};
  wrapped.insert(wrapped.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (const auto& a : wrapped) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int report[2];
  if (::pipe(report) != 0) throw std::runtime_error("pipe failed");
  std::fflush(stdout);  // or the child would print what is still buffered
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(report[1], STDOUT_FILENO);
    ::close(report[0]);
    ::close(report[1]);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(report[1]);
  std::string line;
  char buffer[64];
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) line.append(buffer, static_cast<std::size_t>(n));
  ::close(report[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  Measured m;
  m.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  long peak_kb = 0;
  if (std::sscanf(line.c_str(), "%ld %d", &peak_kb, &m.exit_code) != 2) throw std::runtime_error("no measurement");
  m.peak_mb = static_cast<double>(peak_kb) * 1024 / 1e6;
  return m;
}

// One distinct file of the set: its name under the free-files tree and its stored length.
struct SourceFile {
  std::string path;  // '\'-separated, below the tree
  std::uint64_t size = 0;
  std::uint64_t packed = 0;
};

// Writes the files below free/<stem>/ and works out their stored lengths on every core
// (not encrypted, so a stored form does not depend on where it lands).
std::vector<SourceFile> make_sources(const fs::path& tree, std::size_t count, std::size_t (*size_of)(std::size_t)) {
  std::vector<SourceFile> files(count);
  fs::create_directories(tree / "Data" / "Generated");
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const gf::MpqCryptTable table;
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < cores; ++t) {
    workers.emplace_back([&, t] {
      for (std::size_t i = t; i < count; i += cores) {
        const Bytes data = gf::test::mixed_bytes(i, size_of(i));
        const std::string name = "file" + std::to_string(i) + ".bin";
        files[i].path = "Data\\Generated\\" + name;
        files[i].size = data.size();
        files[i].packed =
            gf::mpq_pack_file(table, files[i].path, data, kFlags, kSectorSize, 0, gf::CompressionStyle::Z6).size();
        if (!gf::write_file_atomic(tree / "Data" / "Generated" / name, data)) std::abort();
      }
    });
  }
  for (auto& worker : workers) worker.join();
  return files;
}

// The recipe whose row k stores source file `source_of(k)` under a name of its own.
std::string recipe_text(const std::vector<SourceFile>& files, std::size_t rows, std::size_t (*source_of)(std::size_t),
                        std::uint32_t htc) {
  std::string text = "# block_index\tflags\tunpacked_size\tpacked_size\tcompression\tsource\tname\n";
  text += "# meta\tfmt=0\tbshift=" + std::to_string(kSectorShift) + "\thtc=" + std::to_string(htc) + "\tlocale=0x0\n";
  char flags[16];
  std::snprintf(flags, sizeof flags, "%08x", kFlags);
  for (std::size_t k = 0; k < rows; ++k) {
    const SourceFile& f = files[source_of(k)];
    const std::string name = rows == files.size() ? f.path : "Data\\Rows\\row" + std::to_string(k) + ".bin";
    text += std::to_string(k) + "\t" + flags + "\t" + std::to_string(f.size) + "\t" + std::to_string(f.packed) +
            "\tz6\tfree:" + f.path + "\t" + name + "\n";
  }
  return text;
}

// Builds the original the recipe describes (our writer, streamed to disk).
void write_original(const fs::path& recipe_path, const fs::path& tree, const fs::path& original) {
  auto recipe_bytes = gf::read_file_bytes(recipe_path);
  if (!recipe_bytes) throw std::runtime_error(recipe_bytes.error());
  auto recipe = gf::parse_recipe(std::string(recipe_bytes->begin(), recipe_bytes->end()));
  if (!recipe) throw std::runtime_error(recipe.error());
  const auto supplier = [&](const gf::RecipeRow& row) {
    std::string path = row.source.substr(5);
    std::replace(path.begin(), path.end(), '\\', '/');
    return gf::read_file_bytes(tree / path);
  };
  auto fd = gf::create_fresh_file(original);
  if (!fd) throw std::runtime_error("original: " + fd.error());
  gf::MpqFileSink file(fd->get());
  auto built = gf::mpq_build_streamed(gf::MpqCryptTable{}, recipe->meta, recipe->rows, supplier, nullptr, file);
  if (!built) throw std::runtime_error("original: " + built.error());
  if (auto closed = fd->close(); !closed) throw std::runtime_error("original: " + closed.error());
}

std::uint32_t hash_table_size(std::size_t rows) {
  std::uint32_t htc = 1;
  while (htc <= rows * 2) htc *= 2;
  return htc;
}

// Recipe, sources and original in `folder`; gives the build-mpq command line.
std::vector<std::string> prepare(const fs::path& folder, const std::vector<SourceFile>& files, std::size_t rows,
                                 std::size_t (*source_of)(std::size_t)) {
  const fs::path recipe = folder / (std::string(kStem) + ".recipe");
  if (!gf::write_file_atomic(recipe, recipe_text(files, rows, source_of, hash_table_size(rows))))
    throw std::runtime_error("recipe write failed");
  write_original(recipe, folder / "free" / kStem, folder / "original.mpq");
  return {GF_LAUNCHER, "build-mpq", "--recipe", recipe.string(), "--original", (folder / "original.mpq").string(),
          "--out", (folder / "rebuilt.mpq").string(), "--free-dir", (folder / "free").string()};
}

double total_mb(const std::vector<SourceFile>& files, std::size_t rows, std::size_t (*source_of)(std::size_t)) {
  std::uint64_t total = 0;
  for (std::size_t k = 0; k < rows; ++k) total += files[source_of(k)].size;
  return static_cast<double>(total) / 1e6;
}

void print(const char* what, const Measured& m) {
  std::printf("%-32s %8.2f s   peak %7.1f MB   exit %d\n", what, m.seconds, m.peak_mb, m.exit_code);
}

std::size_t comparison_size(std::size_t i) { return 1024 + (i * 2654435761u) % (8u << 20); }
std::size_t same_file(std::size_t k) { return k; }

int comparison(std::uint64_t megabytes, const fs::path& folder) {
  std::size_t count = 0;
  for (std::uint64_t made = 0; made < megabytes * 1000 * 1000; ++count) made += comparison_size(count);
  const auto files = make_sources(folder / "free" / kStem, count, comparison_size);
  const auto command = prepare(folder, files, count, same_file);
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::printf("%zu files, %.1f MB unpacked, z6 sectors of %llu bytes, %u cores\n", count,
              total_mb(files, count, same_file), static_cast<unsigned long long>(kSectorSize), cores);

  const Measured ours = run_process(command);
  const Measured storm =
      run_process({"/proc/self/exe", "--storm", (folder / "storm.mpq").string(), (folder / "free" / kStem).string()});
  print("build-mpq (process)", ours);
  print("StormLib, zlib (process)", storm);
  std::printf("StormLib / build-mpq: %.2fx (goal: cores / 2 = %.1fx)\n", storm.seconds / ours.seconds, cores / 2.0);
  return ours.exit_code == 0 && storm.exit_code == 0 ? 0 : 1;
}

// patch-3.mpq: 2.96 GB unpacked in files of every size; 512 distinct sources, each stored
// under many names.
std::size_t patch3_size(std::size_t i) { return 512 + (i * 2654435761u) % (3u << 20); }
std::size_t patch3_source(std::size_t k) { return k % 512; }

int patch3(const fs::path& folder) {
  const auto files = make_sources(folder / "free" / kStem, 512, patch3_size);
  std::size_t rows = 0;
  for (std::uint64_t made = 0; made < 2'960'000'000ull; ++rows) made += files[patch3_source(rows)].size;
  const auto command = prepare(folder, files, rows, patch3_source);
  std::printf("%zu rows, %.1f MB unpacked, original %.1f MB\n", rows, total_mb(files, rows, patch3_source),
              static_cast<double>(fs::file_size(folder / "original.mpq")) / 1e6);
  const Measured ours = run_process(command);
  print("build-mpq (process)", ours);
  const bool under = ours.peak_mb < 1000;
  std::printf("peak memory %.1f MB: %s 1 GB\n", ours.peak_mb, under ? "under" : "NOT under");
  return ours.exit_code == 0 && under ? 0 : 1;
}

// The StormLib side: every file below `root`, in name order, added from disk.
int storm_child(const fs::path& archive, const fs::path& root) {
  std::vector<fs::path> paths;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) paths.push_back(e.path());
  std::sort(paths.begin(), paths.end());
  SFILE_CREATE_MPQ create{};
  create.cbSize = sizeof(create);
  create.dwMpqVersion = MPQ_FORMAT_VERSION_1;
  create.dwSectorSize = static_cast<DWORD>(kSectorSize);
  create.dwMaxFileCount = hash_table_size(paths.size()) / 2;
  HANDLE mpq = nullptr;
  if (!SFileCreateArchive2(archive.c_str(), &create, &mpq)) return 2;
  for (const auto& path : paths) {
    std::string name = fs::relative(path, root).string();
    std::replace(name.begin(), name.end(), '/', '\\');
    if (!SFileAddFileEx(mpq, path.c_str(), name.c_str(), MPQ_FILE_COMPRESS, MPQ_COMPRESSION_ZLIB,
                        MPQ_COMPRESSION_NEXT_SAME))
      return 3;
  }
  return SFileCloseArchive(mpq) ? 0 : 4;
}

}  // namespace

int main(int argc, char** argv) try {
  if (argc == 4 && std::strcmp(argv[1], "--storm") == 0) return storm_child(argv[2], argv[3]);
  if (argc > 2 && std::strcmp(argv[1], "--measure") == 0) return measure_child(argv + 2);
  const fs::path folder = fs::temp_directory_path() / ("build_mpq_bench." + std::to_string(::getpid()));
  fs::create_directories(folder);
  const bool patch3_run = argc > 1 && std::strcmp(argv[1], "--patch-3") == 0;
  const int code = patch3_run ? patch3(folder) : comparison(argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 256, folder);
  fs::remove_all(folder);
  return code;
} catch (const std::exception& error) {
  std::fprintf(stderr, "benchmark failed: %s\n", error.what());
  return 1;
}

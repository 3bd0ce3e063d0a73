// Throughput of the level-9 DEFLATE encoder against the reference encoder
// (the miniz9-oracle tool, when it is built) on the same inputs: the
// reference vectors' chunks.
//
// The oracle is a separate program that reads files and writes results, so
// it runs once per iteration over the whole set repeated kOracleRounds times,
// which spreads its start-up over a long run. Its path comes from the CMake
// cache variable GF_MINIZ9_ORACLE, or from the environment variable of the
// same name at run time; without one only our encoder is measured.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mpq/miniz9_deflate.h"

namespace {

namespace fs = std::filesystem;

constexpr int kOracleRounds = 20;

struct Corpus {
  std::vector<fs::path> files;
  std::vector<std::vector<std::uint8_t>> chunks;
  std::int64_t bytes = 0;
};

const Corpus& corpus() {
  static const Corpus c = [] {
    Corpus out;
    for (const auto& entry : fs::directory_iterator(GF_MINIZ9_VECTORS))
      if (entry.path().extension() == ".bin") out.files.push_back(entry.path());
    std::sort(out.files.begin(), out.files.end());
    for (const auto& f : out.files) {
      std::ifstream in(f, std::ios::binary);
      out.chunks.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      out.bytes += static_cast<std::int64_t>(out.chunks.back().size());
    }
    return out;
  }();
  return c;
}

std::string oracle_path() {
  const char* env = std::getenv("GF_MINIZ9_ORACLE");
  return env != nullptr ? env : GF_MINIZ9_ORACLE_DEFAULT;
}

void BM_Miniz9Deflate(benchmark::State& state) {
  const Corpus& c = corpus();
  for (auto _ : state)
    for (const auto& chunk : c.chunks) benchmark::DoNotOptimize(gf::miniz9_deflate(chunk));
  state.SetBytesProcessed(state.iterations() * c.bytes);
  state.SetLabel(std::to_string(c.chunks.size()) + " chunks");
}
BENCHMARK(BM_Miniz9Deflate)->Unit(benchmark::kMillisecond);

// Runs the oracle over the whole set kOracleRounds times; its outputs go to
// a scratch folder.
void BM_ReferenceOracle(benchmark::State& state) {
  const std::string oracle = oracle_path();
  if (::access(oracle.c_str(), X_OK) != 0) {
    state.SkipWithError(("the reference oracle is not built (looked for " + oracle + ")").c_str());
    for (auto _ : state) {
    }
    return;
  }
  const Corpus& c = corpus();
  const fs::path scratch = fs::temp_directory_path() / ("gf-miniz9-bench-" + std::to_string(::getpid()));
  fs::create_directories(scratch);
  std::vector<std::string> args{oracle, "--out", scratch.string()};
  for (int r = 0; r < kOracleRounds; ++r)
    for (const auto& f : c.files) args.push_back(f.string());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  double user_seconds = 0;
  double system_seconds = 0;
  for (auto _ : state) {
    const pid_t child = ::fork();
    if (child == 0) {
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    user_seconds += static_cast<double>(usage.ru_utime.tv_sec) + static_cast<double>(usage.ru_utime.tv_usec) / 1e6;
    system_seconds += static_cast<double>(usage.ru_stime.tv_sec) + static_cast<double>(usage.ru_stime.tv_usec) / 1e6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the reference oracle failed");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * c.bytes * kOracleRounds);
  // The oracle's own CPU time for one pass over the set, to set beside the
  // encoder's time per iteration.
  const double passes = static_cast<double>(state.iterations()) * kOracleRounds;
  state.counters["user_ms_per_pass"] = user_seconds * 1000 / passes;
  state.counters["sys_ms_per_pass"] = system_seconds * 1000 / passes;
  state.SetLabel(std::to_string(c.chunks.size()) + " chunks x " + std::to_string(kOracleRounds) +
                 ", process start-up and file I/O included");
  std::error_code ec;
  fs::remove_all(scratch, ec);
}
BENCHMARK(BM_ReferenceOracle)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

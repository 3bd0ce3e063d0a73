// Throughput of RemoteSource::fetch against the curl command on the same
// 1 GiB file, served in the same run by the local test server (plain HTTP on
// 127.0.0.1, the body sent with sendfile). Both write into the same folder;
// the destination is deleted before every round so that each one downloads.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "source/remote_source.h"
#include "support/http_server.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kFileSize = 1ull << 30;

struct Fixture {
  gf::test::TempDir dir;
  std::unique_ptr<gf::test::HttpServer> server;

  Fixture() {
    fs::create_directories(dir / "www");
    std::ofstream out(dir / "www" / "big.bin", std::ios::binary);
    std::vector<char> chunk(1 << 20);
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i * 131 + (i >> 11));
    for (std::uint64_t done = 0; done < kFileSize; done += chunk.size()) out.write(chunk.data(), chunk.size());
    out.close();
    server = std::make_unique<gf::test::HttpServer>(dir / "www");
  }
  fs::path dest() const { return dir / "out.bin"; }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void check_result(benchmark::State& state, const fs::path& dest) {
  std::error_code ec;
  if (fs::file_size(dest, ec) != kFileSize) state.SkipWithError("the download is incomplete");
}

void BM_RemoteSourceFetch(benchmark::State& state) {
  auto& f = fixture();
  auto client = gf::with_user_agent();
  auto source = gf::make_remote_source(f.server->url(""), *client);
  if (!source) {
    state.SkipWithError(source.error().c_str());
    return;
  }
  const auto cancel = gf::make_cancel_flag();
  const gf::ProgressFn quiet = [](std::uint64_t, bool, std::uint64_t) {};
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(f.dest());
    state.ResumeTiming();
    auto fetched = (*source)->fetch("big.bin", f.dest(), cancel, quiet);
    if (!fetched) state.SkipWithError(fetched.error().c_str());
  }
  check_result(state, f.dest());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}

void BM_CurlCommand(benchmark::State& state) {
  auto& f = fixture();
  const std::string command = "curl -s -o '" + f.dest().string() + "' " + f.server->url("big.bin");
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(f.dest());
    state.ResumeTiming();
    if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
  }
  check_result(state, f.dest());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}

BENCHMARK(BM_CurlCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_RemoteSourceFetch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  // The server script is found through the source folder, as in the tests.
  ::setenv("GF_SOURCE_DIR", GF_SOURCE_DIR_DEFAULT, 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

/*
 * Gives the fuzz targets one temporary folder per process, created on first use and removed by a
 * static destructor at exit. Inputs are written into it under fixed names, so each run overwrites
 * the previous input.
 */
#include "fuzz_scratch.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

namespace gf::fuzz {
namespace {

struct Scratch {
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "gf-fuzz-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in the buffer itself, which is why the path is held in
    // a writable string. No target can run without the folder, so failure aborts.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
};

}  // namespace

const std::filesystem::path& scratch_dir() {
  // A function-local static, so the folder is made once, on the first call, and only in processes
  // that ask for it.
  static const Scratch scratch;
  return scratch.path;
}

std::filesystem::path write_scratch_file(const char* name, const std::uint8_t* data, std::size_t size) {
  const auto path = scratch_dir() / name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  // A short or failed write aborts, so a target never runs on a partial copy of its input.
  if (!out) std::abort();
  return path;
}

}  // namespace gf::fuzz

// A zip file, extracted into an empty folder; nothing may land outside it.
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "fuzz_scratch.h"
#include "fuzz_target.h"
#include "source/zip_extract.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = std::filesystem;
  const auto zip = gf::fuzz::write_scratch_file("input.zip", data, size);
  const auto folder = gf::fuzz::scratch_dir() / "out";
  std::error_code ignored;
  // The out folder is emptied for each input, so files from an earlier input cannot pass as this
  // one's.
  fs::remove_all(folder, ignored);
  fs::create_directory(folder);
  (void)gf::extract_zip(zip, folder);
  // Only the input file and the out folder may sit at the scratch folder's top level afterwards.
  // Any other entry there means the extraction wrote outside the out folder, and the run aborts.
  for (const auto& entry : fs::directory_iterator(gf::fuzz::scratch_dir())) {
    if (entry.path() != zip && entry.path() != folder) std::abort();
  }
  return 0;
}

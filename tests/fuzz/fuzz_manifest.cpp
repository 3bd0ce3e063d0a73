// A free-files manifest.
#include <string_view>

#include "fuzz_target.h"
#include "source/free_files_manifest.h"

// Only crashes and sanitizer reports count here. The parse result is discarded, so every input
// returns 0.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)gf::parse_free_manifest(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}

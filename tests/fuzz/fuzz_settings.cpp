// A settings file, read as the program reads it; a file that loads must save to a document
// that loads to the same document again.
#include <cstdlib>
#include <string_view>

#include "common/text.h"
#include "config/config.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Loading discards text that is not UTF-8 before it is parsed.
  if (gf::lossy_utf8(text) != text) return 0;
  const auto config = gf::parse_config(text);
  if (!config) return 0;
  const auto saved = gf::config_document(*config);
  if (!saved) return 0;
  const auto reloaded = gf::parse_config(*saved);
  if (!reloaded) std::abort();
  const auto saved_again = gf::config_document(*reloaded);
  if (!saved_again || *saved_again != *saved) std::abort();
  return 0;
}

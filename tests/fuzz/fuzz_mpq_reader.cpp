// An MPQ archive: open it, read its "(listfile)" and every file the list names.
#include <algorithm>
#include <string>
#include <string_view>

#include "fuzz_scratch.h"
#include "fuzz_target.h"
#include "mpq/mpq_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The reader opens a path, not bytes, so the input is first written to the scratch folder.
  auto archive = gf::mpq_open(gf::fuzz::write_scratch_file("input.mpq", data, size));
  if (!archive) return 0;
  const auto listfile = gf::mpq_read_file(*archive, "(listfile)");
  if (!listfile) return 0;
  const std::string_view text(reinterpret_cast<const char*>(listfile->data()), listfile->size());
  std::size_t names = 0;
  // At most 64 pieces are taken, empty ones included. Names are split at CR, LF or semicolon, and
  // empty pieces between separators are skipped.
  for (std::size_t at = 0; at < text.size() && names < 64; ++names) {
    const std::size_t end = std::min(text.find_first_of("\r\n;", at), text.size());
    if (end > at) gf::mpq_read_file(*archive, text.substr(at, end - at));
    // With no separator left, end is the text size, so this step moves past the end and ends the
    // loop.
    at = end + 1;
  }
  return 0;
}

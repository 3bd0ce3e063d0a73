#pragma once
// The free-files manifest: which zip archives make up the free-files tree,
// the parts each is split into, and their sizes and SHA-256 digests.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace gf {

struct FreePart {
  std::string url;
  std::uint64_t size = 0;  // exact byte length of the piece
  std::string sha256;      // 64 lower-case hexadecimal digits
  bool operator==(const FreePart&) const = default;
};

struct FreeArchive {
  std::string name;  // first folder of every name it holds; its folder in the cache
  std::vector<FreePart> parts;
  std::string sha256;      // of the whole joined zip file
  std::uint64_t size = 0;  // of the whole zip file; read, not used
  bool operator==(const FreeArchive&) const = default;
};

struct FreeManifest {
  std::vector<FreeArchive> archives;
  bool operator==(const FreeManifest&) const = default;
};

// Reads a manifest document. Each record is an object with every listed key
// exactly once (other keys are ignored) or an array of its values in key
// order; the text after the document may only be white space. Fails with a
// description of the first fault.
Result<FreeManifest> parse_free_manifest(std::string_view text);

}  // namespace gf

#pragma once
// The embedded game files and the mapping table, both keyed by the internal key
// "{archive stem}/{path inside the archive with '/'}". The tables are constant and
// sorted by key in byte order; look-ups are binary searches that allocate nothing.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace gf {

// One embedded file: its key and its place in the decompressed blob.
struct InternalBlobEntry {
  const char* name;
  std::uint32_t offset;
  std::uint32_t size;
};

// A file of the 3.3.5a client that stands in for the keyed file.
struct InternalMappingRow {
  const char* key;
  const char* archive;     // stem of the 3.3.5a archive: "common", "common-2", "expansion", "lichking"
  const char* inner_path;  // '\'-separated
};

// The embedded files: one gzip member holding them back to back, and its index.
struct InternalBlob {
  std::span<const std::uint8_t> gzip;
  std::span<const InternalBlobEntry> index;
};

struct InternalMapping {
  std::span<const InternalMappingRow> rows;
};

InternalBlob internal_blob();
InternalMapping internal_mapping();

// The mapping row of the key, or nothing.
std::optional<InternalMappingRow> internal_mapping_lookup(std::string_view key);

// The bytes of the embedded file of the key (a view into memory kept until the process
// ends), or nothing. The first call decompresses the blob.
std::optional<std::span<const std::uint8_t>> internal_blob_lookup(std::string_view key);

// Decompresses the blob once per process; concurrent first callers wait for the one that
// does it. A member that does not decompress to the index's bytes stops the program
// ("internal embed blob"): the embedded data is checked when the program is built.
std::span<const std::uint8_t> init_internal_data();

// How many times the blob has been decompressed in this process (0 or 1).
unsigned internal_blob_inflate_count();

}  // namespace gf

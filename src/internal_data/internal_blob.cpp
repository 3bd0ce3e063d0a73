#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "internal_data/embedded_data.h"
#include "internal_data/internal_data.h"
#include "internal_data/key_search.h"

namespace gf {
namespace {

std::once_flag g_once;
std::vector<std::uint8_t>* g_bytes = nullptr;  // owned until the process ends
std::atomic<unsigned> g_inflates{0};

[[noreturn]] void broken_blob(const char* why) {
  std::fprintf(stderr, "internal embed blob: %s\n", why);
  std::abort();
}

// The stated size of a gzip member is the little-endian word of its last four bytes.
std::uint32_t stated_size(std::span<const std::uint8_t> member) { return load_le32(member, member.size() - 4); }

// Inflates the one gzip member completely; zlib's gzip mode checks the trailer's CRC-32 and
// length, and the whole input must be that one member.
std::vector<std::uint8_t> inflate_member(std::span<const std::uint8_t> member) {
  if (member.empty()) return {};
  if (member.size() < 18) broken_blob("too short for a gzip member");
  std::vector<std::uint8_t> out(stated_size(member));
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) broken_blob("inflateInit2 failed");
  z.next_in = const_cast<Bytef*>(member.data());
  z.avail_in = static_cast<uInt>(member.size());
  // One spare byte shows a member that decompresses to more than it states.
  std::uint8_t spare = 0;
  z.next_out = out.empty() ? &spare : out.data();
  z.avail_out = static_cast<uInt>(out.size());
  int rc = inflate(&z, Z_FINISH);
  if (rc == Z_BUF_ERROR && z.avail_out == 0 && z.avail_in > 0) {
    z.next_out = &spare;
    z.avail_out = 1;
    rc = inflate(&z, Z_FINISH);
  }
  const bool whole = rc == Z_STREAM_END && z.avail_in == 0 && z.total_out == out.size();
  inflateEnd(&z);
  if (!whole) broken_blob("the member does not decompress to its stated size with a matching CRC-32");
  return out;
}

void decompress() {
  const InternalBlob blob = internal_blob();
  auto* bytes = new std::vector<std::uint8_t>(inflate_member(blob.gzip));
  for (const auto& entry : blob.index) {
    if (std::uint64_t{entry.offset} + entry.size > bytes->size()) broken_blob("an index range lies outside the files");
  }
  g_bytes = bytes;
  g_inflates.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

InternalBlob internal_blob() {
  const EmbeddedData& data = embedded_data();
  return {data.blob_gzip, data.blob_index};
}

std::span<const std::uint8_t> init_internal_data() {
  std::call_once(g_once, decompress);
  return *g_bytes;
}

unsigned internal_blob_inflate_count() { return g_inflates.load(std::memory_order_relaxed); }

std::optional<std::span<const std::uint8_t>> internal_blob_lookup(std::string_view key) {
  const InternalBlob blob = internal_blob();
  const InternalBlobEntry* entry = find_by_key(blob.index, key, &InternalBlobEntry::name);
  if (!entry) return std::nullopt;
  return init_internal_data().subspan(entry->offset, entry->size);
}

}  // namespace gf

/*
 * Turns the embedded gzip member into one shared byte buffer that indexed files are sliced from.
 * init_internal_data runs decompress once through std::call_once. decompress inflates the member,
 * checks every index range against the inflated size, and only then publishes the buffer and bumps
 * the inflate counter. internal_blob_lookup searches the index first, so a key that is not there
 * never starts decompression.
 */
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "internal_data/embedded_data.h"
#include "internal_data/gzip_member.h"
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

void decompress() {
  const InternalBlob blob = internal_blob();
  auto* bytes = new std::vector<std::uint8_t>;
  if (!blob.gzip.empty()) {
    auto inflated = inflate_gzip_member(blob.gzip);
    if (!inflated) broken_blob(inflated.error().c_str());
    *bytes = std::move(*inflated);
  }
  for (const auto& entry : blob.index) {
    // Widened to 64 bits so that offset plus size cannot wrap: offset 4294967280 with size 32
    // gives 4294967312 and is caught, instead of wrapping to 16.
    if (std::uint64_t{entry.offset} + entry.size > bytes->size()) broken_blob("an index range lies outside the files");
  }
  // Published only after every range check, so no caller ever sees a buffer that an entry
  // overruns.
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

// Where build mode takes the bytes of one recipe block from.
#include <string>

#include "build_mode/build_names.h"
#include "build_mode/build_source.h"
#include "internal_data/internal_data.h"

namespace gf {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The archive a recipe or mapping row names wins when it holds the file; "common" and
// "common.MPQ" name the same archive. A copy longer than the row's file is never inflated:
// it is passed over like one the archive does not hold.
std::optional<Bytes> read_from_client(const Client335Index& clients, std::string_view archive, std::string_view path,
                                      const RecipeRow& row) {
  return clients.read(path, archive_stem(archive), row.unpacked_size);
}

Result<Bytes> wotlk_block(const RecipeRow& row, const BuildSource& source,
                          const std::optional<WotlkSourcePath>& wotlk) {
  if (!wotlk) return fail("invalid wotlk source: " + row.source);
  auto bytes = read_from_client(source.clients(), wotlk->archive, wotlk->path, row);
  if (!bytes) return fail("wotlk source not found in 3.3.5a client: " + row.source);
  return std::move(*bytes);
}

// The mapped 3.3.5a file, then the embedded file, then the server source; a file of the
// wrong length from either of the first two is passed over.
Result<Bytes> internal_block(const RecipeRow& row, const BuildSource& source, std::string_view stem) {
  const std::string key = std::string(stem) + "/" + with_forward_slashes(row.name);
  const auto mapped = internal_mapping_lookup(key);
  if (mapped) {
    auto bytes = read_from_client(source.clients(), mapped->archive, mapped->inner_path, row);
    if (bytes && bytes->size() == row.unpacked_size) return std::move(*bytes);
  }
  if (const auto embedded = internal_blob_lookup(key); embedded && embedded->size() == row.unpacked_size)
    return Bytes(embedded->begin(), embedded->end());
  auto served = source.server().read(key);
  // These refusals are fixed Portuguese texts, as build mode has always written them; the core never translates its texts.
  if (!served) {
    const std::string where =
        mapped ? std::string(mapped->archive) + "/" + mapped->inner_path : std::string("sem mapeamento");
    return fail("block " + std::to_string(row.block_index) + " (" + row.name +
                "): não encontrado no cliente 3.3.5a nem embutido (source 3.3.5a: " + where + "): " + served.error());
  }
  if (served->size() != row.unpacked_size)
    return fail("tree source " + key + ": tamanho divergente do esperado pela receita (" +
                std::to_string(row.unpacked_size) + ")");
  return served;
}

// The tree defaults to the archive's stem.
Result<Bytes> free_block(const BuildSource& source, std::string_view stem, const FreeSourcePath& free) {
  const std::string key = std::string(free.tree.value_or(stem)) + "/" + free.path;
  auto bytes = source.free_files().read(key);
  if (!bytes) return fail("tree source " + key + ": " + bytes.error());
  return bytes;
}

bool is_utf8_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

Result<Bytes> resolve_block(const RecipeRow& row, const BuildSource& source, std::string_view stem) {
  const std::string_view column = row.source;
  // The prefix is five bytes; a cut inside a character is no prefix at all.
  if (column.size() < 5 || (column.size() > 5 && is_utf8_continuation(column[5])))
    return fail("unknown source prefix: " + row.source);
  const BlockSource parsed = parse_block_source(column);
  switch (parsed.kind) {
    case BlockSourceKind::Wotlk:
      return wotlk_block(row, source, parsed.wotlk);
    case BlockSourceKind::Free:
      return free_block(source, stem, parsed.free);
    case BlockSourceKind::Internal:
      if (parsed.rest.empty()) return internal_block(row, source, stem);
      break;
    case BlockSourceKind::Unknown:
      break;
  }
  // The embedded recipes hold no fourth form, so any other source is read as a free-files
  // one whose first five bytes stand for "free:" (an "internal:x" row reads tree "nal");
  // build-mpq, where hand-made recipes are tried, refuses an unknown prefix instead.
  return free_block(source, stem, split_free_source(column.substr(5)));
}

}  // namespace gf

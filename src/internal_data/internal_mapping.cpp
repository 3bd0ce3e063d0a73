/*
 * Exposes the embedded mapping table and finds a row by its key with the shared binary search,
 * giving a copy of the row or nothing.
 */
#include "internal_data/embedded_data.h"
#include "internal_data/internal_data.h"
#include "internal_data/key_search.h"

namespace gf {

InternalMapping internal_mapping() { return {embedded_data().mapping}; }

std::optional<InternalMappingRow> internal_mapping_lookup(std::string_view key) {
  const InternalMappingRow* row = find_by_key(internal_mapping().rows, key, &InternalMappingRow::key);
  if (!row) return std::nullopt;
  return *row;
}

}  // namespace gf

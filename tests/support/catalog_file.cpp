/*
 * Finds a catalog entry by its name field; a missing name records a nonfatal failure and returns a
 * default ModFile.
 */
#include "support/catalog_file.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace gf::test {

ModFile catalog_file(std::string_view name) {
  const auto catalog = mod_file_catalog();
  const auto it = std::ranges::find(catalog, name, &ModFile::name);
  if (it != catalog.end()) return *it;
  ADD_FAILURE() << "no catalog entry " << name;
  return {};
}

}  // namespace gf::test

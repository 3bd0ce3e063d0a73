#pragma once
// Tests pick catalog rows by name, so a reordered or grown catalog moves no test.
#include <string_view>

#include "catalog/catalog.h"

namespace gf::test {

// The catalog entry of that name; a name the catalog lacks fails the test.
ModFile catalog_file(std::string_view name);

}  // namespace gf::test

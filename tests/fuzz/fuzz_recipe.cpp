// Recipe text.
#include <string_view>

#include "fuzz_target.h"
#include "mpq/recipe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto recipe = gf::parse_recipe(std::string_view(reinterpret_cast<const char*>(data), size));
  // The summary runs only on a recipe that parsed, and its result is ignored.
  if (recipe) gf::recipe_meta_summary(recipe->meta);
  return 0;
}

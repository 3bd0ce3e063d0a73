/*
 * Compares the lower-cased archive name with each embedded stem plus ".mpq", using the stems as
 * stored, and returns the first matching recipe text.
 */
#include "internal_data/embedded_recipes.h"

#include <string>

#include "common/text.h"
#include "internal_data/embedded_data.h"

namespace gf {

std::optional<std::string_view> embedded_recipe_for(std::string_view archive_file_name) {
  const std::string lower = ascii_lower(std::string(archive_file_name));
  for (const EmbeddedRecipe& recipe : embedded_data().recipes) {
    if (lower == std::string(recipe.stem) + ".mpq")
      return std::string_view(reinterpret_cast<const char*>(recipe.text.data()), recipe.text.size());
  }
  return std::nullopt;
}

}  // namespace gf

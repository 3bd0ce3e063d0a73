#include "internal_data/embedded_recipes.h"

#include <string>

#include "internal_data/embedded_data.h"

namespace gf {

std::optional<std::string_view> embedded_recipe_for(std::string_view archive_file_name) {
  std::string lower(archive_file_name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const EmbeddedRecipe& recipe : embedded_data().recipes) {
    if (lower == std::string(recipe.stem) + ".mpq")
      return std::string_view(reinterpret_cast<const char*>(recipe.text.data()), recipe.text.size());
  }
  return std::nullopt;
}

}  // namespace gf

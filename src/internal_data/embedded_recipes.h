#pragma once
// The recipe texts compiled into the program, one per content archive.
#include <optional>
#include <string_view>

namespace gf {

// The recipe of the content archive whose file name, in ASCII lower case, is
// "{stem}.mpq"; nothing when the build carries no such recipe.
std::optional<std::string_view> embedded_recipe_for(std::string_view archive_file_name);

}  // namespace gf

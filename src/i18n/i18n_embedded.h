#pragma once
// The translation texts carried inside the program (generated from assets/i18n).
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace gf {

// The TOML text of the language `code` ("pt-BR", "en"), or nothing for any other code.
std::optional<std::span<const std::uint8_t>> i18n_embedded_text(std::string_view code);

}  // namespace gf

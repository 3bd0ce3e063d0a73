#pragma once
// Writing whole files safely: the bytes go to a temporary file in the same
// folder, are flushed to disk and then renamed over the target, so a crash or
// a full disk never leaves a truncated target behind. An existing target keeps
// its permission bits.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>
#include <string_view>

#include "common/result.h"

namespace gf {

Status write_file_atomic(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);
Status write_file_atomic(const std::filesystem::path& target, std::string_view text);

// Copies `from` to `to` through a temporary file beside `to`.
Status copy_file_atomic(const std::filesystem::path& from, const std::filesystem::path& to);

// The whole contents of a file, or the operating system's error text.
Result<std::vector<std::uint8_t>> read_file_bytes(const std::filesystem::path& path);

}  // namespace gf

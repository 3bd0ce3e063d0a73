#pragma once
// A private scratch folder for targets whose code under test reads files or writes folders.
#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace gf::fuzz {

// Created on first use under the system's temporary folder, removed when the process ends.
const std::filesystem::path& scratch_dir();

// Writes the input to `name` inside the scratch folder and returns its path.
std::filesystem::path write_scratch_file(const char* name, const std::uint8_t* data, std::size_t size);

}  // namespace gf::fuzz

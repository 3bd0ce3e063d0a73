#pragma once
// Helpers for tests and benchmarks of the MPQ writer: deterministic file contents of mixed
// compressibility, and StormLib (an implementation independent of ours) reading archives
// back. Users of the StormLib helpers link gf_stormlib.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace gf::test {

// Deterministic bytes from `seed`: runs of word-like text (compresses well), runs of
// random bytes (does not compress) and runs of one repeated byte.
std::vector<std::uint8_t> mixed_bytes(std::uint64_t seed, std::size_t size);

// Random bytes from `seed`: nothing compresses them.
std::vector<std::uint8_t> random_bytes(std::uint64_t seed, std::size_t size);

// The file as StormLib reads it out of the archive, or nothing when StormLib cannot open the
// archive or the file, or reads fewer bytes than the file's size.
std::optional<std::vector<std::uint8_t>> storm_read_file(const std::filesystem::path& archive,
                                                         const std::string& name);

// StormLib's verdict on the file's sector checksums: true when it finds them all matching.
bool storm_sector_checksums_match(const std::filesystem::path& archive, const std::string& name);

}  // namespace gf::test

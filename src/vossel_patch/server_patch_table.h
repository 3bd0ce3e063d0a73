#pragma once
// What the server patch writes: the named byte patches and the stamps of each server version.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace gf {

struct BytePatch {
  std::string_view label;
  std::span<const std::uint8_t> bytes;
  std::uint64_t offset = 0;
};

struct ServerPatchVersion {
  std::string_view version;
  std::uint16_t build = 0;
  std::string_view build_text;
  std::string_view version_text;
  std::string_view date_text;
  std::string_view host_pattern_1;  // the project's own domain
  std::string_view host_pattern_2;  // the outside chat service's domain
  std::size_t byte_patch_count = 0;  // how many rows of server_byte_patches() apply
};

// Where the stamps go.
inline constexpr std::uint64_t kBuildOffset = 0x1B2122;
inline constexpr std::uint64_t kBuildTextOffset = 0x437BFC;
inline constexpr std::uint64_t kVersionTextOffset = 0x437C04;
inline constexpr std::uint64_t kDateTextOffset = 0x434798;
inline constexpr std::uint64_t kHostPattern1Offset = 0x45CCD8;
inline constexpr std::uint64_t kHostPattern2Offset = 0x45CC9C;
// The client keeps room for this many characters (plus a zero byte) at each host pattern.
inline constexpr std::size_t kHostPattern1Room = 16;
inline constexpr std::size_t kHostPattern2Room = 12;

// Every byte patch, in the order applied; a version applies the first byte_patch_count rows.
std::span<const BytePatch> server_byte_patches();

// The record of a server version ("1172", "1171"), matched exactly.
std::optional<ServerPatchVersion> find_server_patch_version(std::string_view version);

}  // namespace gf

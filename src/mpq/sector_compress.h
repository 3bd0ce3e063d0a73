#pragma once
// The stored form of one sector of a compressed MPQ block under each compression style.
// Rebuilt archives are compared byte for byte with originals, so every style reproduces
// its encoder's exact output.
#include <cstdint>
#include <span>
#include <vector>

#include "mpq/recipe.h"

namespace gf {

// The MPQ compression-method byte for zlib, first byte of every compressed sector.
inline constexpr std::uint8_t kMpqCompressionZlib = 0x02;

// Window bits of the "z6" style, chosen by the chunk's own length: 9 up to 512 bytes,
// one more per doubling, 15 above 16 KiB.
int z6_window_bits(std::size_t chunk_length);

// One complete zlib stream (header, DEFLATE data, Adler-32 trailer) of the bytes, made by
// zlib with memory level 8, the default strategy and one finishing call.
std::vector<std::uint8_t> zlib_compress(std::span<const std::uint8_t> bytes, int level, int window_bits);

// The compressed candidate when it is strictly shorter than the chunk, else the chunk itself.
std::vector<std::uint8_t> pack_sector(std::span<const std::uint8_t> chunk, CompressionStyle style);

}  // namespace gf

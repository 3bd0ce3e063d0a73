/*
 * Makes seeded, repeatable test data and reads MPQ archives through StormLib to check them.
 * StormHandle closes a HANDLE on every return. The file is declared after the archive, so it
 * closes first.
 */
#include "support/recipe_fixture.h"

#include <StormLib.h>

#include <random>
#include <string_view>

namespace gf::test {
namespace {

// Closes a StormLib handle with the given function when it goes out of scope.
template <bool (*Close)(HANDLE)>
class StormHandle {
 public:
  StormHandle() = default;
  ~StormHandle() {
    if (handle_ != nullptr) Close(handle_);
  }
  StormHandle(const StormHandle&) = delete;
  StormHandle& operator=(const StormHandle&) = delete;
  // out() gives StormLib the slot to fill; a handle left null by a failed open is never closed.
  HANDLE* out() { return &handle_; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
};

bool close_archive(HANDLE handle) { return SFileCloseArchive(handle); }
bool close_file(HANDLE handle) { return SFileCloseFile(handle); }
using StormArchive = StormHandle<close_archive>;
using StormFileHandle = StormHandle<close_file>;

bool open_archive(const std::filesystem::path& path, StormArchive& archive) {
  // The archive is opened read-only, without its listfile and attributes.
  return SFileOpenArchive(path.c_str(), 0, MPQ_OPEN_READ_ONLY | MPQ_OPEN_NO_LISTFILE | MPQ_OPEN_NO_ATTRIBUTES,
                          archive.out());
}

}  // namespace

std::vector<std::uint8_t> random_bytes(std::uint64_t seed, std::size_t size) {
  std::mt19937_64 rng(seed);
  std::vector<std::uint8_t> out(size);
  // Only the top byte of each 64-bit draw is kept; a seed always gives the same bytes.
  for (auto& byte : out) byte = static_cast<std::uint8_t>(rng() >> 56);
  return out;
}

std::vector<std::uint8_t> mixed_bytes(std::uint64_t seed, std::size_t size) {
  static constexpr std::string_view kWords[] = {"the ",    "murloc ", "of ",     "Elwynn ", "forest ", "quest ",
                                                "return ", "\r\n",    "spell ",  "mana ",   "0.125 ",  "texture "};
  std::mt19937_64 rng(seed);
  std::vector<std::uint8_t> out;
  out.reserve(size);
  while (out.size() < size) {
    // Each run is 16 to 3015 bytes, cut short at size; six of the eight draws choose text.
    const std::size_t run = 16 + rng() % 3000;
    switch (rng() % 8) {
      case 0:  // incompressible
        for (std::size_t i = 0; i < run && out.size() < size; ++i) out.push_back(static_cast<std::uint8_t>(rng()));
        break;
      case 1:  // one repeated byte
        // The repeated byte is the seed's low byte.
        for (std::size_t i = 0; i < run && out.size() < size; ++i) out.push_back(static_cast<std::uint8_t>(seed));
        break;
      default:  // text
        for (std::size_t i = 0; i < run && out.size() < size;) {
          // A word stops partway once size is reached, so out never grows past size.
          for (const char c : kWords[rng() % std::size(kWords)]) {
            if (out.size() == size) break;
            out.push_back(static_cast<std::uint8_t>(c));
            ++i;
          }
        }
    }
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> storm_read_file(const std::filesystem::path& archive_path,
                                                         const std::string& name) {
  StormArchive archive;
  if (!open_archive(archive_path, archive)) return std::nullopt;
  StormFileHandle file;
  if (!SFileOpenFileEx(archive.get(), name.c_str(), SFILE_OPEN_FROM_MPQ, file.out())) return std::nullopt;
  const DWORD size = SFileGetFileSize(file.get(), nullptr);
  if (size == SFILE_INVALID_SIZE) return std::nullopt;
  std::vector<std::uint8_t> data(size);
  DWORD read = 0;
  // An empty file skips the read and comes back as an empty vector; a short read counts as
  // failure.
  if (size > 0 && (!SFileReadFile(file.get(), data.data(), size, &read, nullptr) || read != size)) return std::nullopt;
  return data;
}

bool storm_sector_checksums_match(const std::filesystem::path& archive_path, const std::string& name) {
  StormArchive archive;
  if (!open_archive(archive_path, archive)) return false;
  const DWORD verdict = SFileVerifyFile(archive.get(), name.c_str(), SFILE_VERIFY_SECTOR_CRC);
  // True only when the file verifies without error and carries sector checksums, so a file stored
  // without them does not pass.
  return (verdict & VERIFY_FILE_ERROR_MASK) == 0 && (verdict & VERIFY_FILE_HAS_SECTOR_CRC) != 0;
}

}  // namespace gf::test

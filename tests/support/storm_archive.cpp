/*
 * Builds MPQ archives through StormLib and asks StormLib for the block index of a file in one.
 * write_storm_archive creates the archive from the options, adds each file with add_file and
 * closes it. Only then, and only when listfile_text is given, it edits the closed file on disk
 * with rename_stand_in_to_listfile. That edit decrypts the hash table with StormLib's own
 * primitives, moves one entry and encrypts the table again, so it needs the archive StormLib just
 * wrote and no open handle on it. Failures of the StormLib calls end in storm_failed.
 */
#include "support/storm_archive.h"

#include <StormLib.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

// StormLib's own primitives, exported by libstorm but not declared in its public header.
// The hash type is passed as the offset of its table row (type x 0x100).
DWORD HashString(const char* name, DWORD hash_row_offset);
void EncryptMpqBlock(void* data, DWORD length, DWORD key);
void DecryptMpqBlock(void* data, DWORD length, DWORD key);

namespace gf::test {

namespace {

// Never returns: the runtime_error carries the call, the name and StormLib's last error code.
[[noreturn]] void storm_failed(const std::string& what, const std::string& name) {
  throw std::runtime_error(what + " failed for " + name + " (StormLib error " + std::to_string(GetLastError()) + ")");
}

// The size given to SFileCreateFile is the size of the data written. An empty file skips
// SFileWriteFile and is finished at once. Written data uses zlib as the compression method.
void add_file(HANDLE archive, const StormFile& file) {
  HANDLE handle = nullptr;
  if (!SFileCreateFile(archive, file.name.c_str(), 0, static_cast<DWORD>(file.data.size()), file.locale, file.flags,
                       &handle))
    storm_failed("SFileCreateFile", file.name);
  if (!file.data.empty() &&
      !SFileWriteFile(handle, file.data.data(), static_cast<DWORD>(file.data.size()), MPQ_COMPRESSION_ZLIB)) {
    // Finishes the half-written file before throwing, so its handle is released.
    SFileFinishFile(handle);
    storm_failed("SFileWriteFile", file.name);
  }
  if (!SFileFinishFile(handle)) storm_failed("SFileFinishFile", file.name);
}

constexpr const char* kListfileStandIn = "(listfile stand-in)";

// Reads four bytes at `at` in host byte order; memcpy avoids an unaligned read. The caller keeps
// at + 4 within bytes.
std::uint32_t get32(const std::vector<char>& bytes, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

// StormLib refuses to store "(listfile)" itself, so the hand-written one goes in under a
// stand-in name whose hash entry is then moved to the slot "(listfile)" hashes to.
void rename_stand_in_to_listfile(const std::filesystem::path& path) {
  std::vector<char> file;
  {
    std::ifstream in(path, std::ios::binary);
    file.assign(std::istreambuf_iterator<char>(in), {});
  }
  // The hash table position is the 32-bit word at 0x10. When the low half of the word at 0x0C is
  // nonzero, the 16-bit word at 0x28 is added as bits 32 and up.
  std::uint64_t hash_pos = get32(file, 0x10);
  if (get32(file, 0x0C) & 0xFFFF) {
    std::uint16_t high;
    std::memcpy(&high, file.data() + 0x28, 2);
    hash_pos += static_cast<std::uint64_t>(high) << 32;
  }
  // Each entry is four words. The probe below masks slot numbers with count - 1, so it relies on
  // count being a power of two.
  const std::uint32_t count = get32(file, 0x18);
  std::vector<std::uint32_t> table(count * 4);
  std::memcpy(table.data(), file.data() + hash_pos, table.size() * 4);
  const DWORD key = HashString("(hash table)", 0x300);
  DecryptMpqBlock(table.data(), static_cast<DWORD>(table.size() * 4), key);

  // Each live entry whose two name hashes match kListfileStandIn is released by setting its block
  // word to 0xFFFFFFFE. block keeps the last such index; 0xFFFFFFFF means none matched.
  std::uint32_t block = 0xFFFFFFFF;
  for (std::uint32_t slot = 0; slot < count; ++slot) {
    std::uint32_t* e = &table[slot * 4];
    if (e[0] == HashString(kListfileStandIn, 0x100) && e[1] == HashString(kListfileStandIn, 0x200) && e[3] < 0xFFFFFFFE) {
      block = e[3];
      e[3] = 0xFFFFFFFE;
    }
  }
  if (block == 0xFFFFFFFF) throw std::runtime_error("stand-in listfile not found in " + path.string());
  // Linear probe from the slot "(listfile)" hashes to, wrapping by the mask. The first entry whose
  // block word is 0xFFFFFFFE or 0xFFFFFFFF gets the name hashes, a zero third word and the block.
  // The slot released above counts as free, so the probe always places the entry.
  for (std::uint32_t n = 0, slot = HashString("(listfile)", 0) & (count - 1); n < count; ++n, slot = (slot + 1) & (count - 1)) {
    std::uint32_t* e = &table[slot * 4];
    if (e[3] >= 0xFFFFFFFE) {
      e[0] = HashString("(listfile)", 0x100);
      e[1] = HashString("(listfile)", 0x200);
      e[2] = 0;
      e[3] = block;
      break;
    }
  }
  // Encrypts with the same key before copying back. The whole file is then rewritten with only the
  // table bytes changed.
  EncryptMpqBlock(table.data(), static_cast<DWORD>(table.size() * 4), key);
  std::memcpy(file.data() + hash_pos, table.data(), table.size() * 4);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(file.data(), static_cast<std::streamsize>(file.size()));
  if (!out) throw std::runtime_error("cannot rewrite " + path.string());
}

}  // namespace

void write_storm_archive(const std::filesystem::path& path, const std::vector<StormFile>& files,
                         const StormArchiveOptions& options) {
  // remove does nothing when no file exists; an old archive at the path is deleted before StormLib
  // creates the new one.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::filesystem::remove(path);
  SFILE_CREATE_MPQ create{};
  create.cbSize = sizeof(create);
  // StormLib numbers its format constants from 1, so MPQ_FORMAT_VERSION_2 asks for the version-1
  // header.
  create.dwMpqVersion = options.version1_header ? MPQ_FORMAT_VERSION_2 : MPQ_FORMAT_VERSION_1;
  // Flags of 0 keep StormLib from writing its own "(listfile)". That is the case both when no
  // listfile is wanted and when listfile_text supplies one.
  create.dwFileFlags1 = options.listfile && !options.listfile_text ? MPQ_FILE_DEFAULT_INTERNAL : 0;
  create.dwFileFlags2 = 0;
  create.dwFileFlags3 = 0;
  create.dwAttrFlags = 0;
  create.dwSectorSize = options.sector_size;
  create.dwRawChunkSize = 0;
  create.dwMaxFileCount = options.max_files;
  HANDLE archive = nullptr;
  if (!SFileCreateArchive2(path.c_str(), &create, &archive)) storm_failed("SFileCreateArchive2", path.string());
  // If adding a file fails, the archive handle is closed before the exception goes on.
  try {
    for (const auto& file : files) add_file(archive, file);
    if (options.listfile_text) add_file(archive, {kListfileStandIn, bytes_of(*options.listfile_text), options.listfile_flags});
  } catch (...) {
    SFileCloseArchive(archive);
    throw;
  }
  if (!SFileCloseArchive(archive)) storm_failed("SFileCloseArchive", path.string());
  // Runs after the close, so the hash table it edits is already on disk.
  if (options.listfile_text) rename_stand_in_to_listfile(path);
}

// Opens the archive read-only, asks for the file's index, and closes both handles before
// reporting. found is false when either the open or the query fails.
std::uint32_t storm_block_index(const std::filesystem::path& archive, const std::string& name) {
  HANDLE mpq = nullptr;
  if (!SFileOpenArchive(archive.c_str(), 0, MPQ_OPEN_READ_ONLY, &mpq)) storm_failed("SFileOpenArchive", archive.string());
  HANDLE file = nullptr;
  DWORD index = 0;
  const bool found = SFileOpenFileEx(mpq, name.c_str(), 0, &file) &&
                     SFileGetFileInfo(file, SFileInfoFileIndex, &index, sizeof index, nullptr);
  if (file) SFileCloseFile(file);
  SFileCloseArchive(mpq);
  if (!found) storm_failed("SFileGetFileInfo", name);
  return index;
}

std::vector<std::uint8_t> bytes_of(std::string_view text) { return std::vector<std::uint8_t>(text.begin(), text.end()); }

}  // namespace gf::test

/*
 * Unpacks a zip archive into a folder in two passes. In the first pass, check_entry vets every
 * entry: its name, encryption, compression method and recorded Unix file type, plus a path
 * resolved by enclosed_path. Only when all entries pass does the second pass run: folder entries
 * become directories and write_entry streams each file out through one shared buffer. The archive
 * is opened from a descriptor that libzip takes over once zip_fdopen succeeds, and ArchiveHandle
 * discards the archive on every return, so nothing is written back into it. A failure stops at
 * once; files already written in the second pass stay on disk.
 */
#include "source/zip_extract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "common/errno_text.h"
#include "common/unique_fd.h"
#include "source/transfer.h"

namespace gf {
namespace {

namespace fs = std::filesystem;

struct ArchiveCloser {
  // zip_discard closes the archive without saving changes, so the source file is only ever read.
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
  // The result of zip_fclose is dropped; read errors are reported through zip_fread instead.
  void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
using ArchiveHandle = std::unique_ptr<zip_t, ArchiveCloser>;
using EntryHandle = std::unique_ptr<zip_file_t, EntryCloser>;

// One entry that passed check_entry. The index opens its data again in the writing pass.
struct Entry {
  zip_uint64_t index;
  std::string name;
  fs::path relative;  // below the folder, with "." and ".." resolved
  bool is_folder;
};

// The entry's path below the folder, or nothing when it is absolute or its
// ".." components climb above the folder.
std::optional<fs::path> enclosed_path(std::string_view name) {
  // An empty name, or one starting with '/', has no place below the folder.
  if (name.empty() || name.front() == '/') return std::nullopt;
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // The test uses <= so that the text after the last slash is handled too; after a trailing slash,
  // start passes the end and the loop stops.
  while (start <= name.size()) {
    // When find returns npos, min turns it into the end of the name, so the last part is taken
    // whole.
    const std::size_t slash = std::min(name.find('/', start), name.size());
    const auto part = name.substr(start, slash - start);
    start = slash + 1;
    // Empty parts from "//" or a trailing slash are skipped, like ".". For example, "a/./b/../c/"
    // resolves to "a/c".
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." with nothing left to drop would climb above the folder; for example "a/../../x"
      // fails here on its second "..".
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  fs::path relative;
  // The result can be empty, as for "a/.."; check_entry decides whether that is allowed.
  for (auto part : parts) relative /= fs::path(std::string(part));
  return relative;
}

// The file type that a Unix-made entry records in its external attributes (0 when none).
unsigned unix_file_type(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  // When the attributes cannot be read, the entry counts as having no recorded type and is judged
  // by its name alone.
  if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0) return 0;
  if (opsys != ZIP_OPSYS_UNIX) return 0;
  // Unix entries keep st_mode in the upper 16 bits, so shifting down and masking with S_IFMT
  // leaves only the type.
  return (attributes >> 16) & S_IFMT;
}

Result<Entry> check_entry(zip_t* archive, zip_uint64_t index) {
  // ZIP_FL_ENC_GUESS lets libzip guess the name's encoding and return it as UTF-8.
  const char* raw_name = zip_get_name(archive, index, ZIP_FL_ENC_GUESS);
  if (raw_name == nullptr) return fail("zip entry " + std::to_string(index) + ": " + zip_strerror(archive));
  const std::string name(raw_name);
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(archive, index, 0, &st) != 0) return fail("zip entry " + name + ": " + zip_strerror(archive));
  // The method fields count only when libzip marks them valid; an entry whose method is not
  // reported passes these checks.
  if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
    return fail("zip entry " + name + " is encrypted");
  }
  if ((st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method != ZIP_CM_STORE && st.comp_method != ZIP_CM_DEFLATE) {
    return fail("zip entry " + name + " uses unsupported compression method " + std::to_string(st.comp_method));
  }
  const unsigned type = unix_file_type(archive, index);
  if (type == S_IFLNK) return fail("zip entry " + name + " is a symbolic link");
  // Type 0, meaning a non-Unix entry or no type recorded, is allowed along with regular files and
  // directories.
  if (type != 0 && type != S_IFREG && type != S_IFDIR) return fail("zip entry " + name + " is not a file or folder");
  auto relative = enclosed_path(name);
  // Either a trailing '/' or a Unix directory type makes a folder entry.
  const bool is_folder = name.ends_with('/') || type == S_IFDIR;
  // A path that resolves to the folder itself, such as "./", is accepted only for a folder,
  // because a file there would have to replace the folder.
  if (!relative || (relative->empty() && !is_folder)) return fail("zip entry " + name + " has an unsafe path");
  return Entry{index, name, std::move(*relative), is_folder};
}

Status write_entry(zip_t* archive, const Entry& entry, const fs::path& target, std::vector<std::uint8_t>& buffer) {
  // Parent folders are created here because an archive need not list them as entries before the
  // files inside them.
  if (target.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) return fail("zip entry " + entry.name + ": " + ec.message());
  }
  EntryHandle in(zip_fopen_index(archive, entry.index, 0));
  if (!in) return fail("zip entry " + entry.name + ": " + zip_strerror(archive));
  // O_NOFOLLOW: whatever is already in the folder, a link is never written through.
  UniqueFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (out.get() < 0) return fail("zip entry " + entry.name + ": " + errno_text(errno));
  for (;;) {
    // Each read yields at most one buffer of decompressed data; 0 marks the end of the entry.
    const zip_int64_t n = zip_fread(in.get(), buffer.data(), buffer.size());
    if (n < 0) return fail("zip entry " + entry.name + ": " + zip_file_strerror(in.get()));
    if (n == 0) break;
    if (auto written = write_all(out.get(), std::span(buffer.data(), static_cast<std::size_t>(n))); !written) {
      return fail("zip entry " + entry.name + ": " + written.error());
    }
  }
  // The close is checked explicitly so that an error reported on close fails the entry instead of
  // being lost.
  if (auto closed = out.close(); !closed) return fail("zip entry " + entry.name + ": " + closed.error());
  return {};
}

}  // namespace

Status extract_zip(const fs::path& zip_file, const fs::path& folder) {
  UniqueFd fd(::open(zip_file.c_str(), O_RDONLY | O_CLOEXEC));
  // This failure and the fstat one carry only the system's error text.
  if (fd.get() < 0) return fail(errno_text(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(errno_text(errno));
  // libzip takes an empty file for an empty archive; it holds no zip at all.
  if (st.st_size == 0) return fail("not a zip archive: the file is empty");

  int error_code = 0;
  // On failure zip_fdopen does not take the descriptor, so fd still closes it when this returns.
  ArchiveHandle archive(zip_fdopen(fd.get(), 0, &error_code));
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, error_code);
    std::string text = std::string("not a zip archive: ") + zip_error_strerror(&error);
    zip_error_fini(&error);
    return fail(text);
  }
  // Releasing only after success keeps the descriptor from being closed twice.
  fd.release();  // the archive owns the descriptor now

  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  std::vector<Entry> entries;
  // A negative count reserves nothing, and the loop below does not run.
  entries.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
  // Every entry is checked before any is written, so one refused entry leaves the folder
  // untouched.
  for (zip_int64_t i = 0; i < count; ++i) {
    auto entry = check_entry(archive.get(), static_cast<zip_uint64_t>(i));
    if (!entry) return fail(std::move(entry).error());
    entries.push_back(std::move(*entry));
  }

  // One chunk-sized buffer is reused for every file.
  std::vector<std::uint8_t> buffer(kTransferChunk);
  for (const auto& entry : entries) {
    const fs::path target = folder / entry.relative;
    if (entry.is_folder) {
      std::error_code ec;
      // create_directories also succeeds when the folder already exists.
      fs::create_directories(target, ec);
      if (ec) return fail("zip entry " + entry.name + ": " + ec.message());
      continue;
    }
    // The first write failure is returned as it is; entries before it stay extracted.
    if (auto written = write_entry(archive.get(), entry, target, buffer); !written) return written;
  }
  return {};
}

}  // namespace gf

/*
 * Builds zip files with libzip from ZipEntry lists, reads them back as bytes, and lists a folder's
 * tree for the tests to compare. write_zip relies on the entries' data staying alive until
 * zip_close writes the archive. make_zip goes through a temporary file and returns its bytes.
 */
#include "free_files_zip_fixture.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <stdexcept>

#include "support/temp_dir.h"

namespace gf::test {

void write_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries) {
  int error = 0;
  // ZIP_TRUNCATE replaces any older file at the path.
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("zip_open failed");
  // On failure, the archive is discarded rather than written, then the error is thrown with
  // libzip's text.
  auto check = [&](bool ok, const std::string& what) {
    if (!ok) {
      std::string text = what + ": " + zip_strerror(archive);
      zip_discard(archive);
      throw std::runtime_error(text);
    }
  };
  for (const auto& e : entries) {
    if (e.kind == ZipEntry::Kind::Folder) {
      check(zip_dir_add(archive, e.name.c_str(), ZIP_FL_ENC_UTF_8) >= 0, "zip_dir_add " + e.name);
      continue;
    }
    // The data must live until zip_close; entries outlive this call.
    zip_source_t* source = zip_source_buffer(archive, e.data.data(), e.data.size(), 0);
    check(source != nullptr, "zip_source_buffer");
    const zip_int64_t index = zip_file_add(archive, e.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    // libzip takes ownership of the source only when the add succeeds, so a failed add frees it
    // here.
    if (index < 0) zip_source_free(source);
    check(index >= 0, "zip_file_add " + e.name);
    const auto i = static_cast<zip_uint64_t>(index);
    check(zip_set_file_compression(archive, i, e.method, 0) == 0, "zip_set_file_compression");
    if (e.kind == ZipEntry::Kind::Symlink) {
      // The upper 16 bits of the external attributes hold the Unix mode. S_IFLNK marks the entry
      // as a link whose data is its target.
      check(zip_file_set_external_attributes(archive, i, 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16) == 0,
            "zip_file_set_external_attributes");
    }
    // AES-256 encryption with a fixed password.
    if (e.encrypted) check(zip_file_set_encryption(archive, i, ZIP_EM_AES_256, "secret") == 0, "encryption");
  }
  check(zip_close(archive) == 0, "zip_close");
}

std::vector<std::uint8_t> make_zip(const std::vector<ZipEntry>& entries) {
  TempDir dir;
  write_zip(dir / "made.zip", entries);
  return read_bytes(dir / "made.zip");
}

std::vector<std::string> tree_of(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // An error such as a missing folder ends the walk quietly and returns what was gathered so far.
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    auto rel = std::filesystem::relative(it->path(), folder).generic_string();
    // This is checked before is_directory, which follows links, so a link to a folder shows as a
    // link.
    if (it->is_symlink()) rel += " -> link";
    else if (it->is_directory()) rel += "/";
    names.push_back(rel);
  }
  // Sorting makes the result independent of the directory walk's order.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace gf::test

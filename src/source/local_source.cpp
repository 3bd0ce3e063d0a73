/*
 * Implements the folder source. Every name goes through safe_join before it touches the disk. list
 * walks the folder tree, following links to folders but stopping at loops, and sorts the result.
 * fetch treats a destination of the same length as up to date and returns true; otherwise it
 * copies through copy_with_progress and returns false.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>
#include <vector>

#include "common/errno_text.h"
#include "common/regular_file.h"
#include "common/text.h"
#include "source/local_source.h"
#include "source/transfer.h"

namespace gf {
// Splits the name on '/' and drops empty, "." and ".." pieces, so "../a//./b" becomes folder/a/b
// and "" gives the folder itself.
std::filesystem::path safe_join(const std::filesystem::path& folder, std::string_view name) {
  std::filesystem::path out = folder;
  std::size_t pos = 0;
  // The bound `<=` lets the last piece after the final '/' be taken; pos then becomes size + 1 and
  // the loop ends.
  while (pos <= name.size()) {
    std::size_t slash = name.find('/', pos);
    if (slash == std::string_view::npos) slash = name.size();
    const auto piece = name.substr(pos, slash - pos);
    if (!piece.empty() && piece != "." && piece != "..") out /= std::filesystem::path(piece);
    pos = slash + 1;
  }
  return out;
}

namespace {

// A folder by device and inode, so that a link is known as the folder it leads to.
using FolderId = std::pair<dev_t, ino_t>;

void list_below(const std::filesystem::path& folder, std::string_view prefix, std::vector<std::string>& out,
                std::vector<FolderId>& chain) {
  struct stat st {};
  // A folder that is missing or cannot be read adds no names.
  if (::stat(folder.c_str(), &st) != 0) return;
  // A folder that is already being listed further up (reached again through a link) is not
  // entered again: its names would repeat without end.
  const FolderId id{st.st_dev, st.st_ino};
  if (std::ranges::find(chain, id) != chain.end()) return;
  chain.push_back(id);
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    const auto& path = it->path();
    const auto file_name = lossy_utf8(path.filename().native());
    const auto rel = prefix.empty() ? file_name : std::string(prefix) + "/" + file_name;
    std::error_code kind_ec;
    // Both tests follow links, so a link to a folder is entered. Entries that are neither folders
    // nor regular files, such as broken links, are skipped, and a failed test counts as false.
    if (std::filesystem::is_directory(path, kind_ec)) {
      list_below(path, rel, out, chain);
    } else if (std::filesystem::is_regular_file(path, kind_ec)) {
      out.push_back(rel);
    }
  }
  // Only folders further up the chain block entry, so one folder reached through two separate
  // links is listed twice.
  chain.pop_back();
}

}  // namespace

void list_recursive(const std::filesystem::path& folder, std::string_view prefix, std::vector<std::string>& out) {
  std::vector<FolderId> chain;
  list_below(folder, prefix, out, chain);
}

std::string LocalSource::describe() const { return path_display(root_); }

std::string LocalSource::locate(std::string_view name) const { return path_display(safe_join(root_, name)); }

std::optional<std::uint64_t> LocalSource::size(std::string_view name) const {
  struct stat st {};
  if (::stat(safe_join(root_, name).c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

bool LocalSource::exists(std::string_view name) const { return is_regular_file_followed(safe_join(root_, name)); }

// The names keep the prefix in front, so list("x") gives entries such as "x/y".
std::vector<std::string> LocalSource::list(std::string_view prefix) const {
  std::vector<std::string> names;
  list_recursive(safe_join(root_, prefix), prefix, names);
  std::sort(names.begin(), names.end());
  return names;
}

Result<bool> LocalSource::fetch(std::string_view name, const std::filesystem::path& dest, const CancelFlag& cancel,
                                const ProgressFn& progress) const {
  const auto path = safe_join(root_, name);
  if (!is_regular_file_followed(path)) return fail("source file missing: " + std::string(name));
  struct stat src {};
  if (::stat(path.c_str(), &src) != 0) return fail(errno_text(errno));
  const auto total = static_cast<std::uint64_t>(src.st_size);
  // Up to date means the same length; contents are not compared.
  struct stat dst {};
  // A destination with the same length but other contents is kept and reported as up to date.
  if (::stat(dest.c_str(), &dst) == 0 && static_cast<std::uint64_t>(dst.st_size) == total) return true;
  // Checked again as it is opened: a FIFO put there meanwhile would block a plain open.
  auto fd = open_regular_file(path);
  if (!fd) return fail(std::move(fd).error());
  std::FILE* in = ::fdopen(fd->get(), "rb");
  if (!in) return fail(errno_text(errno));
  // The FILE now owns the descriptor, so the UniqueFd lets go of it instead of closing it a second
  // time.
  fd->release();
  // copy_with_progress takes `in` over and closes it on every path.
  if (auto st = copy_with_progress(in, total, dest, cancel, progress); !st) return fail(st.error());
  return false;
}

Result<std::vector<std::uint8_t>> LocalSource::read(std::string_view name) const {
  auto bytes = read_regular_file(safe_join(root_, name));
  if (!bytes) return fail("source file missing: " + std::string(name) + ": " + bytes.error());
  return bytes;
}

// A folder needs no preparing, so ensure does nothing.
Status LocalSource::ensure(std::string_view, const CancelFlag&, const ProgressFn&) const { return {}; }

}  // namespace gf

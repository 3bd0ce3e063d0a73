/*
 * Finds an existing path under a root by matching each '/'-separated component against folder
 * entries while ignoring ASCII letter case, giving the path spelled as it is on disk.
 */
#include "cli/build_mpq_find_path.h"

#include <system_error>

#include "common/text.h"

namespace gf {
namespace {

// The entry of `folder` that matches `component`, in its own letter case.
std::optional<std::filesystem::path> matching_entry(const std::filesystem::path& folder, std::string_view component) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return std::nullopt;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return std::nullopt;
    const auto name = it->path().filename();
    // Names are made UTF-8 before the comparison; among entries that differ only in case, the
    // first one listed wins.
    if (equals_ignoring_ascii_case(lossy_utf8(name.native()), component)) return name;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> find_path_case_insensitive(const std::filesystem::path& root,
                                                                std::string_view relative) {
  std::filesystem::path current = root;
  while (!relative.empty()) {
    const auto slash = relative.find('/');
    const std::string_view component = relative.substr(0, slash);
    relative = slash == std::string_view::npos ? std::string_view{} : relative.substr(slash + 1);
    // Empty components from repeated or trailing slashes are skipped rather than matched.
    if (component.empty()) continue;
    auto entry = matching_entry(current, component);
    if (!entry) return std::nullopt;
    current /= *entry;
  }
  return current;
}

}  // namespace gf

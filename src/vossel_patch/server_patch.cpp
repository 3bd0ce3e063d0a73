/*
 * Looks up the record for the requested version, then patches the executable buffer in place in a
 * fixed order: it appends the section, writes the version's share of the byte-patch table, stamps
 * the 16-bit build number, and writes the text stamps and both host patterns. The first step that
 * fails returns its error at once, and the steps before it stay applied to the buffer. On success
 * the result lists one label per step, in the order applied, with each label given only once.
 */
#include "vossel_patch/server_patch.h"

#include <algorithm>
#include <array>
#include <span>

#include "common/bytes.h"
#include "vossel_patch/patch_write.h"
#include "vossel_patch/pe_sections.h"
#include "vossel_patch/server_patch_table.h"

namespace gf {
namespace {

// Each label once, in the order in which it was first applied.
void record(std::vector<std::string>& labels, std::string_view label) {
  // A linear search keeps a label shared by several rows at the place of its first row. So "a, b,
  // a" records as "a, b".
  if (std::find(labels.begin(), labels.end(), label) == labels.end()) labels.emplace_back(label);
}

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  // The view covers exactly text.size() bytes with no zero byte after them. A text stamp therefore
  // overwrites only as many bytes as its text has.
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

Status stamp_version(std::vector<std::uint8_t>& exe, const ServerPatchVersion& v) {
  std::array<std::uint8_t, 2> build{};
  // Little-endian: a build of 0x1234 becomes the bytes 34 12 at kBuildOffset.
  store_le16(build, 0, v.build);
  return write_patch_bytes(exe, kBuildOffset, build);
}

Status stamp_visual_version(std::vector<std::uint8_t>& exe, const ServerPatchVersion& v) {
  // The three text stamps are written as raw bytes without a terminator. Only the host patterns go
  // through write_patch_cstring. The first write that fails ends the chain and returns its status.
  if (auto ok = write_patch_bytes(exe, kBuildTextOffset, as_bytes(v.build_text)); !ok) return ok;
  if (auto ok = write_patch_bytes(exe, kVersionTextOffset, as_bytes(v.version_text)); !ok) return ok;
  if (auto ok = write_patch_bytes(exe, kDateTextOffset, as_bytes(v.date_text)); !ok) return ok;
  if (auto ok = write_patch_cstring(exe, kHostPattern1Offset, v.host_pattern_1); !ok) return ok;
  return write_patch_cstring(exe, kHostPattern2Offset, v.host_pattern_2);
}

}  // namespace

Result<std::vector<std::string>> apply_server_patch(std::vector<std::uint8_t>& exe, std::string_view version) {
  const auto record_of_version = find_server_patch_version(version);
  if (!record_of_version) return fail("no server patch defined for version " + std::string(version));
  const ServerPatchVersion& v = *record_of_version;

  std::vector<std::string> labels;
  // The section is appended before any offset is written, so a failure here leaves every byte
  // patch unapplied.
  if (auto ok = add_tdata_section(exe); !ok) return fail(ok.error());
  record(labels, "tdata section");

  // Only the first byte_patch_count rows of the shared table apply, in table order. A version with
  // a smaller count gets a prefix of what a larger one gets.
  for (const BytePatch& row : server_byte_patches().first(v.byte_patch_count)) {
    if (auto ok = write_patch_bytes(exe, row.offset, row.bytes); !ok) return fail(ok.error());
    record(labels, row.label);
  }

  if (auto ok = stamp_version(exe, v); !ok) return fail(ok.error());
  record(labels, "net version");
  if (auto ok = stamp_visual_version(exe, v); !ok) return fail(ok.error());
  record(labels, "visual version");
  // Reached only after every step has succeeded. The labels run from the section, through the byte
  // patches, to both stamps.
  return labels;
}

}  // namespace gf

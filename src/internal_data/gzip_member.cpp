#include "internal_data/gzip_member.h"

#include <zlib.h>

#include <string>

#include "common/bytes.h"

namespace gf {
namespace {

std::unexpected<std::string> damaged(std::string why) { return fail("damaged gzip member: " + why); }

}  // namespace

Result<std::vector<std::uint8_t>> inflate_gzip_member(std::span<const std::uint8_t> member) {
  if (member.size() < 18) return damaged(std::to_string(member.size()) + " bytes is too short for one");
  // The stated size is the little-endian word of the last four bytes.
  std::vector<std::uint8_t> out(load_le32(member, member.size() - 4));
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return fail("inflateInit2 failed");
  z.next_in = const_cast<Bytef*>(member.data());
  z.avail_in = static_cast<uInt>(member.size());
  // One spare byte shows a member that decompresses to more than it states.
  std::uint8_t spare = 0;
  z.next_out = out.empty() ? &spare : out.data();
  z.avail_out = static_cast<uInt>(out.size());
  int rc = inflate(&z, Z_FINISH);
  if (rc == Z_BUF_ERROR && z.avail_out == 0 && z.avail_in > 0) {
    z.next_out = &spare;
    z.avail_out = 1;
    rc = inflate(&z, Z_FINISH);
  }
  const std::string zlib_text = z.msg ? z.msg : "";
  const uLong produced = z.total_out;
  const uInt left = z.avail_in;
  inflateEnd(&z);
  if (produced > out.size()) return damaged("it inflates to more than the " + std::to_string(out.size()) + " bytes it states");
  if (rc == Z_DATA_ERROR) return damaged(zlib_text);
  if (rc != Z_STREAM_END) return damaged(zlib_text.empty() ? "it is cut short" : zlib_text);
  // zlib has compared the length with the trailer it read; when no byte follows the member,
  // that trailer is the one whose size was read above.
  if (left > 0) return damaged(std::to_string(left) + " bytes follow the member");
  return out;
}

}  // namespace gf

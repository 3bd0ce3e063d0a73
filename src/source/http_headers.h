#pragma once
// The header block of an HTTP answer and the one header the file sources read.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gf {

// Header fields in the order the server sent them; names as sent.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// Splits one raw header line ("Name: value\r\n") into name and value, with
// the white space around the value removed; nothing for a line without ':'.
std::optional<std::pair<std::string, std::string>> split_header_line(std::string_view line);

// The first Content-Length field as a byte count. Absent when there is none,
// when its value holds a byte that is neither visible ASCII nor a tab, or when
// it is not a decimal number (one optional '+') that fits in 64 bits.
std::optional<std::uint64_t> parse_content_length(const HttpHeaders& headers);

}  // namespace gf

// An HTTP answer's header block, split into lines as they arrive, then its Content-Length.
#include <algorithm>
#include <string_view>
#include <utility>

#include "fuzz_target.h"
#include "source/http_headers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view block(reinterpret_cast<const char*>(data), size);
  gf::HttpHeaders headers;
  for (std::size_t at = 0; at < block.size();) {
    const std::size_t end = std::min(block.find('\n', at), block.size() - 1);
    if (auto field = gf::split_header_line(block.substr(at, end + 1 - at))) headers.push_back(std::move(*field));
    at = end + 1;
  }
  gf::parse_content_length(headers);
  return 0;
}

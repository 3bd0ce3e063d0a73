/*
 * Tests the HTTP header helpers. parse_content_length accepts only an optional single "+" followed
 * by decimal digits that fit in 64 bits, and the first header whose name matches in any letter
 * case decides. split_header_line cuts a raw line at its first colon and trims the value.
 */
#include <gtest/gtest.h>

#include "source/http_headers.h"

namespace gf {
namespace {

// One table row: a raw header value and the parse expected from it, where nullopt means rejected.
struct LengthCase {
  const char* value;
  std::optional<std::uint64_t> expected;
};

class ContentLengthValue : public ::testing::TestWithParam<LengthCase> {};

// Each row is tested as the only Content-Length field.
TEST_P(ContentLengthValue, ParsesOnlyPlainDecimalNumbers) {
  const HttpHeaders headers = {{"Content-Length", GetParam().value}};
  EXPECT_EQ(parse_content_length(headers), GetParam().expected) << "value '" << GetParam().value << "'";
}

// 18446744073709551615 is the largest 64-bit unsigned value and is accepted, while one more is
// rejected instead of wrapping. Leading zeros are allowed. Signs other than a single "+", spaces,
// tabs, hex, decimals, control bytes and non-ASCII bytes are all rejected.
INSTANTIATE_TEST_SUITE_P(Table, ContentLengthValue,
                         ::testing::Values(LengthCase{"123", 123}, LengthCase{"+123", 123}, LengthCase{"0", 0},
                                           LengthCase{"000042", 42},
                                           LengthCase{"18446744073709551615", 18446744073709551615ull},
                                           LengthCase{"18446744073709551616", std::nullopt},
                                           LengthCase{"99999999999999999999999", std::nullopt},
                                           LengthCase{"12a", std::nullopt}, LengthCase{"-1", std::nullopt},
                                           LengthCase{"", std::nullopt}, LengthCase{"+", std::nullopt},
                                           LengthCase{"++1", std::nullopt}, LengthCase{"1 2", std::nullopt},
                                           LengthCase{"0x10", std::nullopt}, LengthCase{"1.0", std::nullopt},
                                           LengthCase{"12\x01", std::nullopt}, LengthCase{"12\xC3\xA9", std::nullopt},
                                           LengthCase{"1\t2", std::nullopt}));

// The lowercase-mixed "content-LENGTH" comes first, so it gives 7 rather than the later 9.
TEST(ContentLength, TakesTheFirstFieldWhateverItsLetterCase) {
  EXPECT_EQ(parse_content_length({{"Server", "x"}, {"content-LENGTH", "7"}, {"Content-Length", "9"}}), 7u);
  // The first field decides even when it is unreadable and a later one is fine.
  EXPECT_EQ(parse_content_length({{"Content-Length", "x"}, {"Content-Length", "9"}}), std::nullopt);
  EXPECT_EQ(parse_content_length({{"Content-Type", "text/plain"}}), std::nullopt);
  // The name must match exactly; a longer name that begins with it does not count.
  EXPECT_EQ(parse_content_length({{"Content-Lengths", "5"}}), std::nullopt);
  EXPECT_EQ(parse_content_length({}), std::nullopt);
}

// The value loses its surrounding spaces and the line end, and because only the first colon
// splits, the colons inside the URL stay in the value.
TEST(ContentLength, HeaderLinesAreSplitAtTheFirstColonWithValueSpaceRemoved) {
  EXPECT_EQ(split_header_line("Content-Length:  1234 \r\n"),
            (std::pair<std::string, std::string>{"Content-Length", "1234"}));
  EXPECT_EQ(split_header_line("Location: http://h:1/x\r\n"),
            (std::pair<std::string, std::string>{"Location", "http://h:1/x"}));
  EXPECT_EQ(split_header_line("no colon here\r\n"), std::nullopt);
  EXPECT_EQ(split_header_line(": empty name\r\n"), std::nullopt);
}

}  // namespace
}  // namespace gf

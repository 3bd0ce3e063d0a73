/*
 * Tests the command-line number readers: parse_decimal_number must turn a whole string into a
 * float or refuse it, and parse_whole_number must turn signed decimal digits into an int32 or
 * refuse them. Each table row pairs an input with its expected optional result, nullopt meaning
 * refusal, and each row is checked on its own under a trace that names its text.
 */
#include "cli/arguments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

namespace gf {
namespace {

struct DecimalCase {
  std::string_view text;
  std::optional<float> value;  // nothing: refused
};

TEST(DecimalNumber, AcceptsTheUsualFormsOnly) {
  // Rows compare with ==, so an accepted text must give exactly the float the compiler makes of
  // the same literal, as for 0.1 and 1.925. The refused rows cover lone signs and points, bare or
  // cut exponents, surrounding blanks, separators, hexadecimal forms, suffixes, and shortened or
  // decorated infinity and NaN words.
  const DecimalCase cases[] = {
      {"1.925", 1.925f},
      {"10000", 10000.0f},
      {"+2.5", 2.5f},
      {"-0.5", -0.5f},
      {".5", 0.5f},
      {"5.", 5.0f},
      {"1e3", 1000.0f},
      {"1E+3", 1000.0f},
      {"2.5e-1", 0.25f},
      {"-.5E2", -50.0f},
      {"007", 7.0f},
      {"0.1", 0.1f},
      {"", std::nullopt},
      {"+", std::nullopt},
      {".", std::nullopt},
      {"-.", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"e5", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1,000", std::nullopt},
      {"0x10", std::nullopt},
      {"0x1p3", std::nullopt},
      {"++1", std::nullopt},
      {"+-1", std::nullopt},
      {"1f", std::nullopt},
      {"infin", std::nullopt},
      {"nan(1)", std::nullopt},
      {"in", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_decimal_number(c.text), c.value);
  }
}

// These words cannot sit in the equality table because NaN never compares equal, so they are
// checked with isinf and isnan; for infinity the sign bit must match a leading minus.
TEST(DecimalNumber, AcceptsInfinityAndNanWordsInAnyCase) {
  for (std::string_view word : {"inf", "INF", "+Inf", "infinity", "-InFiNiTy"}) {
    SCOPED_TRACE(word);
    const auto value = parse_decimal_number(word);
    ASSERT_TRUE(value.has_value());
    EXPECT_TRUE(std::isinf(*value));
    EXPECT_EQ(std::signbit(*value), word.front() == '-');
  }
  for (std::string_view word : {"nan", "NaN", "-NAN", "+nan"}) {
    SCOPED_TRACE(word);
    const auto value = parse_decimal_number(word);
    ASSERT_TRUE(value.has_value());
    EXPECT_TRUE(std::isnan(*value));
  }
}

// A text beyond float range is not refused: 1e39 and -1e999 give the infinity of their sign and
// 1e-50 gives zero.
TEST(DecimalNumber, OutOfRangeRoundsToInfinityOrZero) {
  EXPECT_EQ(parse_decimal_number("1e39"), std::numeric_limits<float>::infinity());
  EXPECT_EQ(parse_decimal_number("-1e999"), -std::numeric_limits<float>::infinity());
  EXPECT_EQ(parse_decimal_number("1e-50"), 0.0f);
}

struct WholeCase {
  std::string_view text;
  std::optional<std::int32_t> value;
};

// The limits are exact: 2147483647 and -2147483648 fit, one further either way is refused, and so
// is a twenty-digit value. -0 gives 0 and leading zeros are allowed, while an exponent, a point,
// blanks, separators and hex are refused.
TEST(WholeNumber, AcceptsSignedDigitsThatFitInt32) {
  const WholeCase cases[] = {
      {"64", 64},
      {"+64", 64},
      {"-5", -5},
      {"0", 0},
      {"-0", 0},
      {"0012", 12},
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-5", std::nullopt},
      {"--5", std::nullopt},
      {"6e1", std::nullopt},
      {"64 ", std::nullopt},
      {" 64", std::nullopt},
      {"6.0", std::nullopt},
      {"1,000", std::nullopt},
      {"0x40", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_whole_number(c.text), c.value);
  }
}

}  // namespace
}  // namespace gf

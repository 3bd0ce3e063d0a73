#include <cmath>
#include <cstdio>

#include "catalog/catalog.h"

namespace gf {
namespace {

std::string fixed(double value, int decimals, const char* unit) {
  // printf rounds the exact binary value to nearest, ties to even.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f %s", decimals, value, unit);
  return buf;
}

}  // namespace

std::string format_size(std::uint64_t bytes) {
  const double value = static_cast<double>(bytes);
  if (bytes >= (std::uint64_t{1} << 30)) return fixed(std::ldexp(value, -30), 2, "GB");
  if (bytes >= (std::uint64_t{1} << 20)) return fixed(std::ldexp(value, -20), 1, "MB");
  if (bytes >= 1024) return fixed(std::ldexp(value, -10), 1, "KB");
  return std::to_string(bytes) + " B";
}

}  // namespace gf

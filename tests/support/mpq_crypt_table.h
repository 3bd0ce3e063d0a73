#pragma once
// The one encryption table of the MPQ tests: it is built once per process.
#include "mpq/mpq_crypt.h"

namespace gf::test {

inline const MpqCryptTable& crypt_table() {
  static const MpqCryptTable table;
  return table;
}

}  // namespace gf::test

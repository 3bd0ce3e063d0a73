#pragma once
// Small helpers of the build-mpq tests.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/result.h"
#include "mpq/mpq_reader.h"

namespace gf::test {

// The error text, or a marker when the call unexpectedly succeeded (so a
// regression fails the check instead of reading an absent error).
template <class T>
std::string error_text(const Result<T>& result) {
  return result ? "(no error)" : result.error();
}

// The bytes as the open file of an original archive: a temporary file, already unlinked.
inline MpqFile file_of(const std::vector<std::uint8_t>& bytes) {
  char name[] = "/tmp/build_mpq_original.XXXXXX";
  MpqFile file(::mkstemp(name));
  if (file.fd() < 0) throw std::runtime_error("mkstemp failed");
  ::unlink(name);
  if (::write(file.fd(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    throw std::runtime_error("write failed");
  return file;
}

}  // namespace gf::test

#pragma once
// SHA-256 fed chunk by chunk (OpenSSL's EVP interface underneath).
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace gf {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;

  void update(std::span<const std::uint8_t> bytes);
  // The digest of everything fed so far; the object starts over afterwards.
  std::array<std::uint8_t, 32> finish();
  // The digest as 64 lower-case hexadecimal digits.
  std::string finish_hex();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

std::string lower_hex(std::span<const std::uint8_t> bytes);

}  // namespace gf

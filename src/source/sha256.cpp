/*
 * Wraps an OpenSSL EVP context behind a pointer, so the header needs no OpenSSL include. Context
 * starts a SHA-256 digest when it is built, update feeds it, and finish reads the 32 bytes and
 * starts over, so one object can hash several inputs in turn. Any failing EVP call prints its step
 * and aborts.
 */
#include "source/sha256.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>

namespace gf {
namespace {

// The digest calls fail only when OpenSSL itself is broken, which no input can cause.
[[noreturn]] void digest_broken(const char* step) {
  std::fprintf(stderr, "SHA-256 %s failed\n", step);
  std::abort();
}

}  // namespace

struct Sha256::Context {
  EVP_MD_CTX* ctx = nullptr;
  Context() : ctx(EVP_MD_CTX_new()) {
    if (ctx == nullptr) digest_broken("allocation");
    start();
  }
  ~Context() { EVP_MD_CTX_free(ctx); }
  void start() {
    if (EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1) digest_broken("start");
  }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {}
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::span<const std::uint8_t> bytes) {
  // An empty span returns at once and is never passed to EVP_DigestUpdate.
  if (bytes.empty()) return;
  if (EVP_DigestUpdate(context_->ctx, bytes.data(), bytes.size()) != 1) digest_broken("update");
}

std::array<std::uint8_t, 32> Sha256::finish() {
  std::array<std::uint8_t, 32> digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context_->ctx, digest.data(), &length) != 1 || length != digest.size()) {
    digest_broken("finish");
  }
  // Restarting here means the next update begins a fresh digest instead of adding to the finished
  // one.
  context_->start();
  return digest;
}

std::string Sha256::finish_hex() { return lower_hex(finish()); }

std::string lower_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    // The high nibble is written first, so 0xA5 becomes "a5".
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 0x0F]);
  }
  return text;
}

}  // namespace gf

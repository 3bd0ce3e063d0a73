#pragma once
// The blocking HTTP/HTTPS client of the file sources (libcurl underneath).
//
// Every client is made by `with_user_agent`: the program's user agent on every
// request, redirects followed up to ten times, only http and https for the
// request and for every redirect, HTTP/1.1, TLS checked against the system's
// root certificates, proxies taken from the environment. A connection that is
// not made within 30 seconds, or a transfer that moves less than one byte per
// second for 30 seconds (a server that never answers, a body that stalls),
// fails with the client's own text.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"
#include "source/http_headers.h"

namespace gf {

inline constexpr const char* kUserAgent = "GlimmerfenLauncher/0.1.0 (research-preservation)";
inline constexpr long kMaxRedirects = 10;

struct HttpTimeouts {
  long connect_seconds = 30;
  // Seconds below one byte per second after which a request or body fails.
  long stall_seconds = 30;
};

// The status and headers of the final answer (after redirects).
struct HttpAnswer {
  long status = 0;
  HttpHeaders headers;
};

bool is_success_status(long status);

// Why a GET ended early: the request got no answer, the body broke off after
// the answer had arrived, or one of the caller's handlers refused.
struct HttpFailure {
  enum class Stage { Request, Body, Handler };
  Stage stage;
  std::string text;
};
using HttpOutcome = std::expected<void, HttpFailure>;

class HttpClient {
 public:
  using AnswerHandler = std::function<Status(const HttpAnswer&)>;
  using BodyHandler = std::function<Status(std::span<const std::uint8_t>)>;

  // Sends a HEAD request; fails with the client's text when there is no answer.
  Result<HttpAnswer> head(std::string_view url) const;

  // Sends a GET request. `on_answer` runs once, before the first body byte,
  // with the final answer's status and headers; `on_body` then receives the
  // body in chunks of at most 256 KiB as they arrive. A handler's failure
  // stops the transfer and comes back as the Handler stage with its text.
  // The body ends after the bytes that a readable Content-Length gives (see
  // parse_content_length; a server that keeps the connection open is not
  // waited for), and otherwise, an unreadable value included, when the server
  // ends it. A connection that ends before a readable length is reached is a
  // Body failure.
  HttpOutcome get(std::string_view url, const AnswerHandler& on_answer, const BodyHandler& on_body) const;

  const HttpTimeouts& timeouts() const { return timeouts_; }

 private:
  friend Result<HttpClient> with_user_agent(HttpTimeouts timeouts);
  explicit HttpClient(HttpTimeouts timeouts) : timeouts_(timeouts) {}
  HttpTimeouts timeouts_;
};

// Makes a client; fails with the client library's text when it cannot start.
Result<HttpClient> with_user_agent(HttpTimeouts timeouts = {});

// The size that a HEAD request reports: absent when the request fails, the
// status is outside 200..299 or the Content-Length is missing or unreadable.
std::optional<std::uint64_t> head_content_length(const HttpClient& client, std::string_view url);

}  // namespace gf

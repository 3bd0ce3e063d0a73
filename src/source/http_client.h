#pragma once
// The blocking HTTP/HTTPS client of the file sources (libcurl underneath).
//
// Every client is made by `with_user_agent`: the program's user agent on every
// request, redirects followed up to ten times, only http and https for the
// request and for every redirect, HTTP/1.1, TLS checked against the system's
// root certificates, proxies taken from the environment. A connection that is
// not made within 30 seconds, or a transfer that moves less than 1 KiB per
// second for 30 seconds in a row (a server that never answers, a body that
// stalls or trickles), fails with the client's own text.
//
// A request given a cancel flag watches it about once a second even while no
// byte moves, and ends with the text "cancelled" soon after the flag is set,
// whether it waits for an answer or for more of the body.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/progress.h"
#include "common/result.h"
#include "source/http_headers.h"

namespace gf {

inline constexpr const char* kUserAgent = "GlimmerfenLauncher/0.1.0 (research-preservation)";
inline constexpr long kMaxRedirects = 10;

// The client's limits; the defaults are the program's, and tests shorten them.
struct HttpTimeouts {
  long connect_seconds = 30;
  // Seconds in a row below the floor after which a request or body fails.
  long stall_seconds = 30;
  long floor_bytes_per_second = 1024;
};

// The status and headers of the final answer (after redirects).
struct HttpAnswer {
  long status = 0;
  HttpHeaders headers;
};

bool is_success_status(long status);

// Why a GET ended early: the request got no answer, the body broke off after
// the answer had arrived, one of the caller's handlers refused, or the cancel
// flag was set (the text is then "cancelled").
struct HttpFailure {
  enum class Stage { Request, Body, Handler, Cancelled };
  Stage stage;
  std::string text;
};
using HttpOutcome = std::expected<void, HttpFailure>;

class HttpClient {
 public:
  using AnswerHandler = std::function<Status(const HttpAnswer&)>;
  using BodyHandler = std::function<Status(std::span<const std::uint8_t>)>;

  // Sends a HEAD request; fails with the client's text when there is no answer,
  // and with "cancelled" when `cancel` is set before it has one.
  Result<HttpAnswer> head(std::string_view url, const CancelFlag& cancel) const;

  // Sends a GET request. `on_answer` runs once, before the first body byte,
  // with the final answer's status and headers; `on_body` then receives the
  // body in chunks of at most 256 KiB as they arrive. A handler's failure
  // stops the transfer and comes back as the Handler stage with its text.
  // The body ends after the bytes that a readable Content-Length gives (see
  // parse_content_length; a server that keeps the connection open is not
  // waited for), and otherwise, an unreadable value included, when the server
  // ends it. A connection that ends before a readable length is reached is a
  // Body failure. Setting `cancel` stops the request at any point after it began.
  HttpOutcome get(std::string_view url, const AnswerHandler& on_answer, const BodyHandler& on_body,
                  const CancelFlag& cancel) const;

  const HttpTimeouts& timeouts() const { return timeouts_; }

 private:
  friend Result<HttpClient> with_user_agent(HttpTimeouts timeouts);
  explicit HttpClient(HttpTimeouts timeouts) : timeouts_(timeouts) {}
  HttpTimeouts timeouts_;
};

// Makes a client; fails with the client library's text when it cannot start.
Result<HttpClient> with_user_agent(HttpTimeouts timeouts = {});

// The size that a HEAD request reports: absent when the request fails, the
// status is outside 200..299 or the Content-Length is missing or unreadable
// (a request stopped by `cancel` included).
std::optional<std::uint64_t> head_content_length(const HttpClient& client, std::string_view url,
                                                 const CancelFlag& cancel);

}  // namespace gf

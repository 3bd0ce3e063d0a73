#include "source/http_client.h"

#include <curl/curl.h>

#include <strings.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "source/transfer.h"

namespace gf {
namespace {

struct EasyCleanup {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct UrlCleanup {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;
using UrlHandle = std::unique_ptr<CURLU, UrlCleanup>;

Status library_ready() {
  // curl_global_init must run once per process before any handle is made.
  static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (init != CURLE_OK) return fail(curl_easy_strerror(init));
  return {};
}

bool is_redirect_status(long status) { return status >= 300 && status <= 399; }

// The value of the first header field of that name, in any letter case.
const std::string* find_header(const HttpHeaders& headers, std::string_view name) {
  const auto field = std::ranges::find_if(headers, [&](const auto& f) {
    return f.first.size() == name.size() && ::strncasecmp(f.first.c_str(), name.data(), name.size()) == 0;
  });
  return field != headers.end() ? &field->second : nullptr;
}

// Where the body of a final answer ends: after a readable Content-Length's
// bytes; at once for the answers that never have one; otherwise (no length,
// an unreadable one, or a chunked body, which curl ends itself) when the
// server ends it.
std::optional<std::uint64_t> body_length_of(const HttpAnswer& answer) {
  if (answer.status == 204 || answer.status == 304) return 0;
  if (find_header(answer.headers, "Transfer-Encoding") != nullptr) return std::nullopt;
  return parse_content_length(answer.headers);
}

// Everything one request needs while curl runs it: the answer as it comes
// in, the caller's handlers, and the first text that explains a failure.
//
// A GET reads its own answers: curl takes the numeric start of a Content-Length
// such as "12a" and would end the body there, so it is told to ignore the
// field, and the body's end is worked out here instead. For the same reason a
// GET follows its redirects itself, one request per hop: curl would read a
// redirect's body until the connection closes.
struct Exchange {
  CURL* easy = nullptr;
  bool is_get = false;
  HttpAnswer answer;
  const HttpClient::AnswerHandler* on_answer = nullptr;
  const HttpClient::BodyHandler* on_body = nullptr;
  CancelFlag cancel;
  // The transfer was stopped here because the cancel flag was seen set.
  bool cancelled = false;
  bool answer_delivered = false;
  std::optional<std::string> redirect_to;
  std::optional<std::uint64_t> body_length;
  std::uint64_t body_received = 0;
  // The whole body arrived and the transfer was stopped here on purpose.
  bool body_complete = false;
  std::optional<std::string> handler_error;
  char error_buffer[CURL_ERROR_SIZE] = {};

  long current_status() const {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return status;
  }

  template <class Handler>
  bool run_handler(Handler&& handler) {
    try {
      if (auto status = handler(); !status) {
        handler_error = std::move(status).error();
        return false;
      }
      return true;
    } catch (const std::exception& e) {
      handler_error = e.what();
      return false;
    }
  }

  bool deliver_answer() {
    answer_delivered = true;
    answer.status = current_status();
    body_length = body_length_of(answer);
    if (on_answer == nullptr || !*on_answer) return true;
    return run_handler([&] { return (*on_answer)(answer); });
  }

  // At the end of a GET answer's header block: false stops the transfer
  // (a redirect to follow, a body that is already complete, or a refusal).
  bool headers_ended() {
    const long status = current_status();
    if (status < 200) return true;  // an interim answer; the real one follows
    if (is_redirect_status(status)) {
      if (const std::string* location = find_header(answer.headers, "Location")) {
        redirect_to = *location;
        return false;
      }
    }
    if (!deliver_answer()) return false;
    body_complete = body_length == 0;
    return !body_complete;
  }

  std::string client_text(CURLcode code) const {
    if (error_buffer[0] != '\0') return error_buffer;
    return curl_easy_strerror(code);
  }
};

size_t on_header_line(char* data, size_t size, size_t count, void* user) {
  auto& ex = *static_cast<Exchange*>(user);
  const size_t length = size * count;
  const std::string_view line(data, length);
  if (line.starts_with("HTTP/")) {
    // A new answer begins (after a redirect or an interim answer).
    ex.answer.headers.clear();
    return length;
  }
  if (line == "\r\n" || line == "\n") {
    if (ex.is_get && !ex.headers_ended()) return 0;
    return length;
  }
  if (auto field = split_header_line(line)) ex.answer.headers.push_back(std::move(*field));
  return length;
}

size_t on_body_bytes(char* data, size_t size, size_t count, void* user) {
  auto& ex = *static_cast<Exchange*>(user);
  const size_t length = size * count;
  if (!ex.answer_delivered && !ex.deliver_answer()) return 0;
  std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(data), length);
  // Bytes past a readable length are not part of this body.
  if (ex.body_length) bytes = bytes.first(std::min<std::uint64_t>(bytes.size(), *ex.body_length - ex.body_received));
  ex.body_received += bytes.size();
  if (ex.on_body != nullptr && *ex.on_body && !ex.run_handler([&] { return (*ex.on_body)(bytes); })) return 0;
  if (ex.body_length && ex.body_received == *ex.body_length) {
    // Done; a server that keeps the connection open would otherwise be waited for.
    ex.body_complete = true;
    return 0;
  }
  return length;
}

// curl calls this about once a second even while nothing arrives, so a cancel
// also ends a request that waits for an answer that never comes.
int on_transfer_tick(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& ex = *static_cast<Exchange*>(user);
  if (!is_cancelled(ex.cancel)) return 0;
  ex.cancelled = true;
  return 1;  // stops the transfer
}

// The URL is parsed the way a browser would take it: spaces and bytes
// outside ASCII are percent-encoded, a URL without a scheme is refused. Set on
// a handle that already holds a URL, a relative one is resolved against it.
Status set_url(CURLU* handle, std::string_view url) {
  const std::string text(url);
  const CURLUcode code = curl_url_set(handle, CURLUPART_URL, text.c_str(), CURLU_ALLOW_SPACE | CURLU_URLENCODE);
  if (code != CURLUE_OK) {
    return fail(std::string(curl_easy_strerror(CURLE_URL_MALFORMAT)) + ": " + curl_url_strerror(code));
  }
  return {};
}

Result<UrlHandle> parse_url(std::string_view url) {
  UrlHandle handle(curl_url());
  if (!handle) return fail(curl_easy_strerror(CURLE_OUT_OF_MEMORY));
  if (auto set = set_url(handle.get(), url); !set) return fail(std::move(set).error());
  return handle;
}

// Sets the options of one request in turn. As curl's own tool does, an option that libcurl
// refuses (one this libcurl is too old for, a value out of range, no memory) fails the
// request instead of letting it run without it: the restriction to http and https, say.
class OptionSetter {
 public:
  explicit OptionSetter(CURL* easy) : easy_(easy) {}

  // Once an option was refused, the later ones are not set.
  template <class Value>
  OptionSetter& operator()(CURLoption option, Value value) {
    if (refused_) return *this;
    if (const CURLcode code = curl_easy_setopt(easy_, option, value); code != CURLE_OK) {
      const curl_easyoption* known = curl_easy_option_by_id(option);
      const std::string name = known ? known->name : std::to_string(static_cast<int>(option));
      refused_ = "could not set HTTP client option " + name + ": " + curl_easy_strerror(code);
    }
    return *this;
  }

  Status status() const {
    if (refused_) return fail(*refused_);
    return {};
  }

 private:
  CURL* easy_;
  std::optional<std::string> refused_;
};

Result<EasyHandle> prepare(const HttpTimeouts& timeouts, CURLU* url, Exchange& ex) {
  EasyHandle easy(curl_easy_init());
  if (!easy) return fail(curl_easy_strerror(CURLE_FAILED_INIT));
  CURL* h = easy.get();
  ex.easy = h;
  OptionSetter set(h);
  set(CURLOPT_CURLU, url);
  set(CURLOPT_ERRORBUFFER, ex.error_buffer);
  set(CURLOPT_USERAGENT, kUserAgent);
  // A GET follows its redirects itself (see Exchange); a HEAD leaves them to curl.
  set(CURLOPT_FOLLOWLOCATION, ex.is_get ? 0L : 1L);
  set(CURLOPT_MAXREDIRS, kMaxRedirects);
  // Neither a URL nor a redirect may reach local files or other protocols.
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_CONNECTTIMEOUT, timeouts.connect_seconds);
  set(CURLOPT_LOW_SPEED_LIMIT, timeouts.floor_bytes_per_second);
  set(CURLOPT_LOW_SPEED_TIME, timeouts.stall_seconds);
  set(CURLOPT_NOPROGRESS, 0L);
  set(CURLOPT_XFERINFOFUNCTION, on_transfer_tick);
  set(CURLOPT_XFERINFODATA, &ex);
  set(CURLOPT_BUFFERSIZE, static_cast<long>(kTransferChunk));
  set(CURLOPT_HEADERFUNCTION, on_header_line);
  set(CURLOPT_HEADERDATA, &ex);
  set(CURLOPT_WRITEFUNCTION, on_body_bytes);
  set(CURLOPT_WRITEDATA, &ex);
  if (ex.is_get) {
    set(CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
  } else {
    set(CURLOPT_NOBODY, 1L);
  }
  if (auto st = set.status(); !st) return fail(std::move(st).error());
  return easy;
}

}  // namespace

bool is_success_status(long status) { return status >= 200 && status <= 299; }

Result<HttpClient> with_user_agent(HttpTimeouts timeouts) {
  if (auto ready = library_ready(); !ready) return fail(std::move(ready).error());
  // Make sure a handle can be made at all, so a broken library shows up here.
  EasyHandle probe(curl_easy_init());
  if (!probe) return fail(curl_easy_strerror(CURLE_FAILED_INIT));
  return HttpClient(timeouts);
}

Result<HttpAnswer> HttpClient::head(std::string_view url, const CancelFlag& cancel) const {
  auto parsed = parse_url(url);
  if (!parsed) return fail(std::move(parsed).error());
  Exchange ex;
  ex.cancel = cancel;
  auto easy = prepare(timeouts_, parsed->get(), ex);
  if (!easy) return fail(std::move(easy).error());
  const CURLcode code = curl_easy_perform(easy->get());
  if (ex.cancelled) return fail(kCancelled);
  if (code != CURLE_OK) return fail(ex.client_text(code));
  ex.answer.status = ex.current_status();
  return std::move(ex.answer);
}

HttpOutcome HttpClient::get(std::string_view url, const AnswerHandler& on_answer, const BodyHandler& on_body,
                            const CancelFlag& cancel) const {
  auto failure = [](HttpFailure::Stage stage, std::string text) {
    return std::unexpected(HttpFailure{stage, std::move(text)});
  };
  auto target = parse_url(url);
  if (!target) return failure(HttpFailure::Stage::Request, std::move(target).error());
  for (long redirects = 0;; ++redirects) {
    Exchange ex;
    ex.is_get = true;
    ex.on_answer = &on_answer;
    ex.on_body = &on_body;
    ex.cancel = cancel;
    auto easy = prepare(timeouts_, target->get(), ex);
    if (!easy) return failure(HttpFailure::Stage::Request, std::move(easy).error());
    const CURLcode code = curl_easy_perform(easy->get());
    if (ex.cancelled) return failure(HttpFailure::Stage::Cancelled, kCancelled);
    if (ex.handler_error) return failure(HttpFailure::Stage::Handler, std::move(*ex.handler_error));
    if (ex.redirect_to) {
      if (redirects == kMaxRedirects) {
        return failure(HttpFailure::Stage::Request, "Maximum (" + std::to_string(kMaxRedirects) + ") redirects followed");
      }
      if (auto moved = set_url(target->get(), *ex.redirect_to); !moved) {
        return failure(HttpFailure::Stage::Request, std::move(moved).error());
      }
      continue;
    }
    if (ex.body_complete) return {};
    if (code != CURLE_OK) {
      return failure(ex.answer_delivered ? HttpFailure::Stage::Body : HttpFailure::Stage::Request, ex.client_text(code));
    }
    // An answer without a header end of its own reaches the handler only now.
    if (!ex.answer_delivered && !ex.deliver_answer()) {
      return failure(HttpFailure::Stage::Handler, std::move(*ex.handler_error));
    }
    if (ex.body_length && ex.body_received < *ex.body_length) {
      // The server ended the connection before the length it announced.
      return failure(HttpFailure::Stage::Body, "transfer closed with " +
                                                   std::to_string(*ex.body_length - ex.body_received) +
                                                   " bytes remaining to read");
    }
    return {};
  }
}

std::optional<std::uint64_t> head_content_length(const HttpClient& client, std::string_view url,
                                                 const CancelFlag& cancel) {
  auto answer = client.head(url, cancel);
  if (!answer || !is_success_status(answer->status)) return std::nullopt;
  return parse_content_length(answer->headers);
}

}  // namespace gf

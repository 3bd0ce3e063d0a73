#include "source/http_client.h"

#include <curl/curl.h>

#include <exception>
#include <memory>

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

// A redirect that curl follows is not the final answer; other 3xx answers
// (no Location, or a 304) are final but known only once the transfer ends.
bool is_final_at_header_end(long status) { return status >= 200 && (status < 300 || status >= 400); }

// Everything one request needs while curl runs it: the answer as it comes
// in, the caller's handlers, and the first text that explains a failure.
struct Exchange {
  CURL* easy = nullptr;
  HttpAnswer answer;
  const HttpClient::AnswerHandler* on_answer = nullptr;
  const HttpClient::BodyHandler* on_body = nullptr;
  bool answer_delivered = false;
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
    if (on_answer == nullptr || !*on_answer) return true;
    return run_handler([&] { return (*on_answer)(answer); });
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
    if (ex.on_answer != nullptr && !ex.answer_delivered && is_final_at_header_end(ex.current_status())) {
      if (!ex.deliver_answer()) return 0;
    }
    return length;
  }
  if (auto field = split_header_line(line)) ex.answer.headers.push_back(std::move(*field));
  return length;
}

size_t on_body_bytes(char* data, size_t size, size_t count, void* user) {
  auto& ex = *static_cast<Exchange*>(user);
  const size_t length = size * count;
  if (!ex.answer_delivered && !ex.deliver_answer()) return 0;
  if (ex.on_body == nullptr || !*ex.on_body) return length;
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(data), length);
  if (!ex.run_handler([&] { return (*ex.on_body)(bytes); })) return 0;
  return length;
}

// The URL is parsed the way a browser would take it: spaces and bytes
// outside ASCII are percent-encoded, a URL without a scheme is refused.
Result<UrlHandle> parse_url(std::string_view url) {
  UrlHandle handle(curl_url());
  if (!handle) return fail(curl_easy_strerror(CURLE_OUT_OF_MEMORY));
  const std::string text(url);
  const CURLUcode code = curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_ALLOW_SPACE | CURLU_URLENCODE);
  if (code != CURLUE_OK) {
    return fail(std::string(curl_easy_strerror(CURLE_URL_MALFORMAT)) + ": " + curl_url_strerror(code));
  }
  return handle;
}

Result<EasyHandle> prepare(const HttpTimeouts& timeouts, CURLU* url, Exchange& ex) {
  EasyHandle easy(curl_easy_init());
  if (!easy) return fail(curl_easy_strerror(CURLE_FAILED_INIT));
  CURL* h = easy.get();
  ex.easy = h;
  curl_easy_setopt(h, CURLOPT_CURLU, url);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, ex.error_buffer);
  curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  // Neither a URL nor a redirect may reach local files or other protocols.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, timeouts.connect_seconds);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, timeouts.stall_seconds);
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, static_cast<long>(kTransferChunk));
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header_line);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &ex);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body_bytes);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &ex);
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

Result<HttpAnswer> HttpClient::head(std::string_view url) const {
  auto parsed = parse_url(url);
  if (!parsed) return fail(std::move(parsed).error());
  Exchange ex;
  auto easy = prepare(timeouts_, parsed->get(), ex);
  if (!easy) return fail(std::move(easy).error());
  curl_easy_setopt(easy->get(), CURLOPT_NOBODY, 1L);
  const CURLcode code = curl_easy_perform(easy->get());
  if (code != CURLE_OK) return fail(ex.client_text(code));
  ex.answer.status = ex.current_status();
  return std::move(ex.answer);
}

HttpOutcome HttpClient::get(std::string_view url, const AnswerHandler& on_answer, const BodyHandler& on_body) const {
  auto request_failure = [](std::string text) {
    return std::unexpected(HttpFailure{HttpFailure::Stage::Request, std::move(text)});
  };
  auto parsed = parse_url(url);
  if (!parsed) return request_failure(std::move(parsed).error());
  Exchange ex;
  ex.on_answer = &on_answer;
  ex.on_body = &on_body;
  auto easy = prepare(timeouts_, parsed->get(), ex);
  if (!easy) return request_failure(std::move(easy).error());
  const CURLcode code = curl_easy_perform(easy->get());
  if (ex.handler_error) return std::unexpected(HttpFailure{HttpFailure::Stage::Handler, std::move(*ex.handler_error)});
  if (code != CURLE_OK) {
    const auto stage = ex.answer_delivered ? HttpFailure::Stage::Body : HttpFailure::Stage::Request;
    return std::unexpected(HttpFailure{stage, ex.client_text(code)});
  }
  // An answer without a body reaches the handler only now.
  if (!ex.answer_delivered && !ex.deliver_answer()) {
    return std::unexpected(HttpFailure{HttpFailure::Stage::Handler, std::move(*ex.handler_error)});
  }
  return {};
}

std::optional<std::uint64_t> head_content_length(const HttpClient& client, std::string_view url) {
  auto answer = client.head(url);
  if (!answer || !is_success_status(answer->status)) return std::nullopt;
  return parse_content_length(answer->headers);
}

}  // namespace gf

/*
 * Tests HttpClient against a local test HttpServer that serves a folder and reacts to leading path
 * parts such as no-head, no-length, length/N, redirect/N, drop, stall and hang. get takes an
 * answer handler for the final status and headers, a body handler called for each chunk, and a
 * cancel check. It returns an outcome whose failure carries a stage (Request, Body or Handler) and
 * a text. head returns the answer or an error text.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "source/http_client.h"
#include "support/http_server.h"
#include "support/temp_dir.h"
#include "support/test_http_clients.h"

namespace gf {
namespace {

using test::HttpServer;
using test::TempDir;

// What a GET delivered: the final answer, the body, and how it ended.
struct Fetched {
  // Stays empty when no answer reached the handler.
  std::optional<HttpAnswer> answer;
  std::string body;
  HttpOutcome outcome;
};

// Both handlers accept everything, so the outcome reflects only the transfer itself.
Fetched get(const HttpClient& client, const std::string& url) {
  Fetched f;
  f.outcome = client.get(
      url,
      [&](const HttpAnswer& a) -> Status {
        f.answer = a;
        return {};
      },
      [&](std::span<const std::uint8_t> bytes) -> Status {
        f.body.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return {};
      }, never_cancelled());
  return f;
}

// root_ is declared before server_ because members are built in declaration order and the server
// is started on root_'s path. big_ is 3*262144+17 bytes, more than three full chunks. The i/251
// term keeps the byte pattern from repeating every 256 bytes, so a shifted range would be caught.
class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::write_file(root_ / "hello.txt", "hello, world\n");
    big_.resize(3 * 262144 + 17);
    for (std::size_t i = 0; i < big_.size(); ++i) big_[i] = static_cast<char>(i * 7 + i / 251);
    test::write_file(root_ / "dir" / "big.bin", big_);
  }
  TempDir root_;
  std::string big_;
  HttpServer server_{root_.path()};
  HttpClient client_ = test::patient_client();
};

// 13 is the length of "hello, world\n". The request log records the method and path of each
// request, and echo-agent replies with the User-Agent it received.
TEST_F(HttpClientTest, HeadGivesStatusAndLengthAndSendsTheUserAgent) {
  auto answer = client_.head(server_.url("hello.txt"), never_cancelled());
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(parse_content_length(answer->headers), 13u);
  EXPECT_EQ(head_content_length(client_, server_.url("dir/big.bin"), never_cancelled()), big_.size());
  EXPECT_EQ(server_.requests(), (std::vector<std::string>{"HEAD /hello.txt", "HEAD /dir/big.bin"}));

  auto agent = get(client_, server_.url("echo-agent"));
  ASSERT_TRUE(agent.outcome);
  EXPECT_EQ(agent.body, "GlimmerfenLauncher/0.1.0 (research-preservation)");
}

// A 404, a HEAD refused with 405, an answer without a length and a refused connection all give
// nullopt. head itself still succeeds on the 405, since an error status is still an answer.
TEST_F(HttpClientTest, HeadSizeIsAbsentForErrorsAndMissingLength) {
  EXPECT_EQ(head_content_length(client_, server_.url("missing.txt"), never_cancelled()), std::nullopt);
  EXPECT_EQ(head_content_length(client_, server_.url("no-head/hello.txt"), never_cancelled()), std::nullopt);
  EXPECT_EQ(head_content_length(client_, server_.url("no-length/hello.txt"), never_cancelled()), std::nullopt);
  EXPECT_EQ(head_content_length(client_, "http://127.0.0.1:1/x", never_cancelled()), std::nullopt);
  auto not_allowed = client_.head(server_.url("no-head/hello.txt"), never_cancelled());
  ASSERT_TRUE(not_allowed);
  EXPECT_EQ(not_allowed->status, 405);
}

// The answer handler runs exactly once, before any body byte, and no chunk exceeds 262144 bytes.
TEST_F(HttpClientTest, GetStreamsTheWholeBodyInBoundedChunks) {
  std::string body;
  std::size_t largest = 0;
  int answers = 0;
  auto outcome = client_.get(
      server_.url("dir/big.bin"),
      [&](const HttpAnswer& a) -> Status {
        ++answers;
        EXPECT_EQ(a.status, 200);
        EXPECT_TRUE(body.empty()) << "the answer comes before the body";
        return {};
      },
      [&](std::span<const std::uint8_t> bytes) -> Status {
        largest = std::max(largest, bytes.size());
        body.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return {};
      }, never_cancelled());
  ASSERT_TRUE(outcome) << outcome.error().text;
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(body, big_);
  EXPECT_LE(largest, 262144u);
}

// A 404 is a successful outcome whose status reaches the handler. An empty file gives
// Content-Length 0 and no body bytes, and without a length the body is read to the end.
TEST_F(HttpClientTest, ErrorStatusesAndBodilessAnswersReachTheAnswerHandler) {
  auto missing = get(client_, server_.url("missing.txt"));
  ASSERT_TRUE(missing.outcome);
  ASSERT_TRUE(missing.answer);
  EXPECT_EQ(missing.answer->status, 404);

  test::write_file(root_ / "empty.bin", "");
  auto empty = get(client_, server_.url("empty.bin"));
  ASSERT_TRUE(empty.outcome);
  ASSERT_TRUE(empty.answer);
  EXPECT_EQ(empty.answer->status, 200);
  EXPECT_EQ(parse_content_length(empty.answer->headers), 0u);
  EXPECT_EQ(empty.body, "");

  auto unsized = get(client_, server_.url("no-length/dir/big.bin"));
  ASSERT_TRUE(unsized.outcome) << unsized.outcome.error().text;
  EXPECT_EQ(parse_content_length(unsized.answer->headers), std::nullopt);
  EXPECT_EQ(unsized.body, big_);
}

// length/N makes the server send N as the Content-Length value, and %20 places spaces inside it.
// "+7" is readable, so exactly 7 bytes, "hello, ", arrive.
TEST_F(HttpClientTest, OnlyAReadableContentLengthEndsTheBody) {
  struct Case {
    std::string path;
    std::string body;
  };
  const Case cases[] = {
      // Unreadable values count as no length: the body runs until the server closes.
      {"length/12a/dir/big.bin", big_},
      {"length/1%20500%20000/dir/big.bin", big_},
      {"length/0x10/hello.txt", "hello, world\n"},
      // A readable length ends the body where it says, whatever follows it...
      {"length/5/hello.txt", "hello"},
      {"length/+7/hello.txt", "hello, "},
      // ...and without waiting for a kept-open connection to close (this
      // client gives up after one second without data).
      {"dir/big.bin", big_},
      {"redirect/2/dir/big.bin", big_},
  };
  for (const auto& c : cases) {
    auto got = get(client_, server_.url(c.path));
    ASSERT_TRUE(got.outcome) << c.path << ": " << got.outcome.error().text;
    EXPECT_TRUE(got.body == c.body) << c.path << ": " << got.body.size() << " bytes";
  }
  // An empty body of a kept-open connection ends at once too.
  test::write_file(root_ / "empty.bin", "");
  // The redirect gives a kept-open connection, and the empty body must still end at once.
  auto empty = get(client_, server_.url("redirect/1/empty.bin"));
  ASSERT_TRUE(empty.outcome) << empty.outcome.error().text;
  EXPECT_EQ(empty.body, "");
}

// The chain asked for by redirect/9 is within the client's limit, and redirect/10 goes one beyond
// it.
TEST_F(HttpClientTest, RedirectsAreFollowedUpToTenTimes) {
  auto ten = get(client_, server_.url("redirect/9/hello.txt"));
  ASSERT_TRUE(ten.outcome) << ten.outcome.error().text;
  EXPECT_EQ(ten.answer->status, 200);
  EXPECT_EQ(ten.body, "hello, world\n");
  // Only the final answer's headers are reported.
  EXPECT_EQ(parse_content_length(ten.answer->headers), 13u);

  auto eleven = get(client_, server_.url("redirect/10/hello.txt"));
  // Running out of redirects is a Request failure that never calls the answer handler.
  ASSERT_FALSE(eleven.outcome);
  EXPECT_EQ(eleven.outcome.error().stage, HttpFailure::Stage::Request);
  EXPECT_FALSE(eleven.answer);
  EXPECT_EQ(eleven.body, "");

  // head follows redirects as well and reports the final answer.
  auto head = client_.head(server_.url("redirect/2/hello.txt"), never_cancelled());
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(parse_content_length(head->headers), 13u);
}

// A redirect to a file URL and a file URL given directly both fail, through both get and head,
// with no body delivered.
TEST_F(HttpClientTest, NeitherARedirectNorAUrlMayReachLocalFiles) {
  TempDir elsewhere;
  test::write_file(elsewhere / "secret.txt", "top secret");
  const std::string file_url = "file://" + (elsewhere / "secret.txt").string();

  auto redirected = get(client_, server_.url("redirect-to?url=" + file_url));
  ASSERT_FALSE(redirected.outcome);
  EXPECT_EQ(redirected.outcome.error().stage, HttpFailure::Stage::Request);
  EXPECT_EQ(redirected.body, "");
  EXPECT_FALSE(client_.head(server_.url("redirect-to?url=" + file_url), never_cancelled()));

  auto direct = get(client_, file_url);
  ASSERT_FALSE(direct.outcome);
  EXPECT_EQ(direct.body, "");
  EXPECT_FALSE(client_.head(file_url, never_cancelled()));
}

// Matching "onnect" covers the text whether it writes the word with a capital or not. The hang
// server takes the request and never answers, so stall_client gives up with "too slow" before any
// answer arrives.
TEST_F(HttpClientTest, FailuresBeforeAnAnswerAreRequestFailuresWithTheClientsText) {
  auto refused = get(client_, "http://127.0.0.1:1/x");
  ASSERT_FALSE(refused.outcome);
  EXPECT_EQ(refused.outcome.error().stage, HttpFailure::Stage::Request);
  EXPECT_NE(refused.outcome.error().text.find("onnect"), std::string::npos) << refused.outcome.error().text;

  auto no_scheme = get(client_, "   /x");
  ASSERT_FALSE(no_scheme.outcome);
  EXPECT_EQ(no_scheme.outcome.error().stage, HttpFailure::Stage::Request);
  EXPECT_FALSE(no_scheme.outcome.error().text.empty());

  // A server that takes the request and never answers.
  auto silent = get(test::stall_client(), server_.url("hang/hello.txt"));
  ASSERT_FALSE(silent.outcome);
  EXPECT_EQ(silent.outcome.error().stage, HttpFailure::Stage::Request);
  EXPECT_NE(silent.outcome.error().text.find("too slow"), std::string::npos) << silent.outcome.error().text;
  EXPECT_FALSE(silent.answer);
}

// An option that libcurl refuses (here a limit out of its range) fails the request before
// anything is sent, with a text that names the option: a request never runs without one.
TEST_F(HttpClientTest, AnOptionThatLibcurlRefusesFailsTheRequestBeforeItIsSent) {
  struct Case {
    HttpTimeouts timeouts;
    const char* option;
  };
  // The designated initializers leave every other timeout at its default.
  const Case cases[] = {
      {{.connect_seconds = -1}, "CONNECTTIMEOUT"},
      {{.floor_bytes_per_second = -1}, "LOW_SPEED_LIMIT"},
      {{.stall_seconds = -1}, "LOW_SPEED_TIME"},
  };
  // with_user_agent itself succeeds, so a bad option only surfaces when a request applies it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    auto client = with_user_agent(c.timeouts);
    ASSERT_TRUE(client) << client.error();
    const std::string text =
        std::string("could not set HTTP client option ") + c.option + ": A libcurl function was given a bad argument";
    auto head = client->head(server_.url("hello.txt"), never_cancelled());
    ASSERT_FALSE(head);
    EXPECT_EQ(head.error(), text);
    auto fetched = get(*client, server_.url("hello.txt"));
    ASSERT_FALSE(fetched.outcome);
    EXPECT_EQ(fetched.outcome.error().stage, HttpFailure::Stage::Request);
    EXPECT_EQ(fetched.outcome.error().text, text);
    EXPECT_FALSE(fetched.answer);
  }
  // No request in any case reached the server.
  EXPECT_TRUE(server_.requests().empty());
}

// drop sends exactly half the body and then closes, which fails at the Body stage after the 200
// answer was already handed over.
TEST_F(HttpClientTest, BodiesThatBreakOffOrStallAreBodyFailures) {
  auto dropped = get(client_, server_.url("drop/dir/big.bin"));
  ASSERT_FALSE(dropped.outcome);
  EXPECT_EQ(dropped.outcome.error().stage, HttpFailure::Stage::Body);
  ASSERT_TRUE(dropped.answer);
  EXPECT_EQ(dropped.answer->status, 200);
  EXPECT_EQ(dropped.body, big_.substr(0, big_.size() / 2));

  // A small body stalls: libcurl judges the speed over its last five seconds, and half of
  // the large body, sent at once, would keep that above the floor for five seconds first.
  const std::string small = big_.substr(0, 1000);
  test::write_file(root_ / "dir" / "small.bin", small);
  auto stalled = get(test::stall_client(), server_.url("stall/dir/small.bin"));
  ASSERT_FALSE(stalled.outcome);
  EXPECT_EQ(stalled.outcome.error().stage, HttpFailure::Stage::Body);
  EXPECT_NE(stalled.outcome.error().text.find("too slow"), std::string::npos) << stalled.outcome.error().text;
  EXPECT_EQ(stalled.body, small.substr(0, small.size() / 2));
}

// A handler's refusal ends the transfer at the Handler stage with its text unchanged. Refusing the
// first chunk stops any further chunks, and refusing the answer means the body handler is never
// called. With an empty body the answer handler still runs, and its refusal is still reported.
TEST_F(HttpClientTest, AHandlerRefusalStopsTheTransferWithItsOwnText) {
  int chunks = 0;
  auto by_body = client_.get(
      server_.url("dir/big.bin"), [](const HttpAnswer&) -> Status { return {}; },
      [&](std::span<const std::uint8_t>) -> Status {
        ++chunks;
        return fail("enough");
      }, never_cancelled());
  ASSERT_FALSE(by_body);
  EXPECT_EQ(by_body.error().stage, HttpFailure::Stage::Handler);
  EXPECT_EQ(by_body.error().text, "enough");
  EXPECT_EQ(chunks, 1);

  bool body_seen = false;
  auto by_answer = client_.get(
      server_.url("dir/big.bin"), [](const HttpAnswer&) -> Status { return fail("not this one"); },
      [&](std::span<const std::uint8_t>) -> Status {
        body_seen = true;
        return {};
      }, never_cancelled());
  ASSERT_FALSE(by_answer);
  EXPECT_EQ(by_answer.error().stage, HttpFailure::Stage::Handler);
  EXPECT_EQ(by_answer.error().text, "not this one");
  EXPECT_FALSE(body_seen);

  test::write_file(root_ / "empty.bin", "");
  auto bodiless = client_.get(
      server_.url("empty.bin"), [](const HttpAnswer&) -> Status { return fail("refused"); },
      [](std::span<const std::uint8_t>) -> Status { return {}; }, never_cancelled());
  ASSERT_FALSE(bodiless);
  EXPECT_EQ(bodiless.error().stage, HttpFailure::Stage::Handler);
  EXPECT_EQ(bodiless.error().text, "refused");
}

TEST_F(HttpClientTest, TheProxyOfTheEnvironmentIsUsed) {
  // The test server also answers proxy requests, which carry the whole URL.
  ::setenv("http_proxy", server_.url("").c_str(), 1);
  auto proxied = get(client_, "http://files.example.invalid/hello.txt");
  ::unsetenv("http_proxy");
  ASSERT_TRUE(proxied.outcome) << proxied.outcome.error().text;
  EXPECT_EQ(proxied.body, "hello, world\n");
  EXPECT_EQ(server_.requests(), (std::vector<std::string>{"GET http://files.example.invalid/hello.txt"}));
}

// A fake python3 that exits 1 is placed first on PATH. The server must still start, using the
// interpreter found at configuration. PATH is restored before anything is asserted, and the catch
// turns a failed start into the failure message. 6 is the length of "served".
TEST(TestServer, RunsOnTheInterpreterFoundAtConfigurationNotTheFirstInPath) {
  TempDir dir;
  test::write_file(dir / "bin" / "python3", "#!/bin/sh\nexit 1\n");
  std::filesystem::permissions(dir / "bin" / "python3", std::filesystem::perms(0755));
  test::write_file(dir / "www" / "hello.txt", "served");
  const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  ::setenv("PATH", ((dir / "bin").string() + ":" + path).c_str(), 1);
  std::optional<HttpServer> server;
  std::string error;
  try {
    server.emplace(dir / "www");
  } catch (const std::exception& e) {
    error = e.what();
  }
  ::setenv("PATH", path.c_str(), 1);
  ASSERT_TRUE(server) << error;
  EXPECT_EQ(head_content_length(test::patient_client(), server->url("hello.txt"), never_cancelled()), 6u);
}

// The certificate is self-signed, so the client fails at the Request stage with "certificate" in
// its text and head_content_length gives nullopt. The curl run with that certificate as its trust
// anchor first shows the server itself works.
TEST(HttpsClient, RefusesACertificateThatNoSystemRootSigned) {
  TempDir dir;
  test::write_file(dir / "www" / "hello.txt", "over tls");
  test::make_self_signed_certificate(dir / "cert.pem", dir / "key.pem");
  HttpServer server(dir / "www", dir / "cert.pem", dir / "key.pem");

  // The server itself works: a client told to trust it gets the file.
  const std::string trusted = "curl -s --cacert '" + (dir / "cert.pem").string() + "' -o '" +
                              (dir / "out.txt").string() + "' " + server.url("hello.txt");
  ASSERT_EQ(std::system(trusted.c_str()), 0);
  ASSERT_EQ(test::read_text(dir / "out.txt"), "over tls");

  auto client = test::patient_client();
  auto refused = get(client, server.url("hello.txt"));
  ASSERT_FALSE(refused.outcome);
  EXPECT_EQ(refused.outcome.error().stage, HttpFailure::Stage::Request);
  EXPECT_NE(refused.outcome.error().text.find("certificate"), std::string::npos) << refused.outcome.error().text;
  EXPECT_EQ(refused.body, "");
  EXPECT_EQ(head_content_length(client, server.url("hello.txt"), never_cancelled()), std::nullopt);
}

}  // namespace
}  // namespace gf

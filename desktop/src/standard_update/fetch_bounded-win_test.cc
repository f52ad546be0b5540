#include <gtest/gtest.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdlib>
#include <thread>

#include "standard_update/fetch_bounded.h"
#include "standard_update_records/error_codes.h"

namespace halvane::updater {
namespace {

// The HTTPS host is started by the Windows test script
// (scripts/windows-https-host.py); without it these tests are skipped.
struct TestHost {
  std::string origin;    // https://localhost:PORT
  std::string ca_file;   // the CA that signed its certificate
  std::string other_ca;  // a CA that did not
};

std::optional<TestHost> test_host() {
  const char* port = std::getenv("HALVANE_TEST_HTTPS_PORT");
  const char* ca = std::getenv("HALVANE_TEST_HTTPS_CA");
  const char* other = std::getenv("HALVANE_TEST_HTTPS_OTHER_CA");
  if (port == nullptr || ca == nullptr || other == nullptr) return std::nullopt;
  return TestHost{std::string("https://localhost:") + port, ca, other};
}

std::unique_ptr<HttpsClient> client_for(const std::string& ca) {
  TransportOptions transport;
  transport.ca_file = ca;
  transport.bypass_proxy = true;
  return HttpsClient::create(transport, 5);
}

class WinHttpFetch : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = test_host();
    if (!host_) GTEST_SKIP() << "no test HTTPS host";
  }
  std::optional<TestHost> host_;
};

TEST_F(WinHttpFetch, BodyWithProgressUnderTheCap) {
  auto client = client_for(host_->ca_file);
  ASSERT_TRUE(client);
  std::uint64_t last = 0;
  std::string seen;
  ByteObserver observer = [&](std::string_view chunk, std::uint64_t received) {
    seen.append(chunk);
    EXPECT_EQ(received, seen.size());
    last = received;
  };
  auto got = client->fetch_bounded(host_->origin + "/undeclared/large.bin", 300000, 30, &observer, nullptr);
  ASSERT_EQ(got.kind, FetchOutcome::Kind::kBody) << got.code;
  EXPECT_EQ(got.body.size(), 300000u);
  EXPECT_EQ(got.body, seen);
  EXPECT_EQ(last, 300000u);
  // The same client serves a second request; observe-only keeps no body.
  seen.clear();
  auto observed =
      client->fetch_bounded(host_->origin + "/small.txt", 100, 30, &observer, nullptr, BodyUse::kObserveOnly);
  ASSERT_EQ(observed.kind, FetchOutcome::Kind::kBody) << observed.code;
  EXPECT_TRUE(observed.body.empty());
  EXPECT_EQ(seen, "small\n");
}

TEST_F(WinHttpFetch, Refusals) {
  auto client = client_for(host_->ca_file);
  ASSERT_TRUE(client);
  struct Case {
    std::string url;
    std::uint64_t cap;
    const char* code;
  } cases[] = {
      {host_->origin + "/large.bin", 299999, code::kInvalidResponse},  // declared over the cap
      {host_->origin + "/undeclared/large.bin", 299999, code::kResponseTooLarge},
      {host_->origin + "/missing.txt", 1000, code::kInvalidResponse},
      {"http://127.0.0.1:1/small.txt", 1000, code::kNetwork},
      {"https://127.0.0.1:1/small.txt", 1000, code::kNetwork},
      {"not a url", 1000, code::kNetwork},
  };
  for (const auto& c : cases) {
    auto got = client->fetch_bounded(c.url, c.cap, 30, nullptr, nullptr);
    EXPECT_EQ(got.kind, FetchOutcome::Kind::kFailed) << c.url;
    EXPECT_EQ(got.code, c.code) << c.url;
  }
  // A host whose certificate another CA signed is not trusted.
  auto strict = client_for(host_->other_ca);
  ASSERT_TRUE(strict);
  auto other = strict->fetch_bounded(host_->origin + "/small.txt", 1000, 30, nullptr, nullptr);
  EXPECT_EQ(other.kind, FetchOutcome::Kind::kFailed);
  EXPECT_EQ(other.code, code::kNetwork);
  // Nor is the system's store enough for a host that only the test CA vouches for.
  auto system = client_for("");
  ASSERT_TRUE(system);
  EXPECT_EQ(system->fetch_bounded(host_->origin + "/small.txt", 1000, 30, nullptr, nullptr).code, code::kNetwork);
  // An unreadable CA file and a host mapping set nothing up.
  EXPECT_FALSE(client_for(host_->ca_file + ".missing"));
  TransportOptions mapped;
  mapped.connect_to = {"a:443:127.0.0.1:443"};
  EXPECT_FALSE(HttpsClient::create(mapped, 5));
}

// A listener that never answers holds the request in its handshake.
class SilentListener {
 public:
  SilentListener() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    EXPECT_EQ(::bind(socket_, reinterpret_cast<sockaddr*>(&address), size), 0);
    EXPECT_EQ(::listen(socket_, 4), 0);
    EXPECT_EQ(::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size), 0);
    port_ = ntohs(address.sin_port);
  }
  ~SilentListener() { closesocket(socket_); }
  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/x"; }

 private:
  SOCKET socket_;
  int port_ = 0;
};

TEST(WinHttpStall, CancelEndsTheWaitAndTheTotalTimeLimitsIt) {
  SilentListener silent;
  auto client = HttpsClient::create(TransportOptions{{}, {}, true}, 5);
  ASSERT_TRUE(client);
  CancelSignal cancel;
  std::thread canceller([&cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancel.notify();
  });
  // A cancel that did not end the wait would leave the 120 s limit to do it.
  auto abandoned = client->fetch_bounded(silent.url(), 1000, 120, nullptr, &cancel);
  canceller.join();
  EXPECT_EQ(abandoned.kind, FetchOutcome::Kind::kAbandoned);
  EXPECT_EQ(client->fetch_bounded(silent.url(), 1000, 1, nullptr, &cancel).kind, FetchOutcome::Kind::kAbandoned);

  auto timed_out = client->fetch_bounded(silent.url(), 1000, 1, nullptr, nullptr);
  EXPECT_EQ(timed_out.kind, FetchOutcome::Kind::kFailed);
  EXPECT_EQ(timed_out.code, code::kNetwork);
}

}  // namespace
}  // namespace halvane::updater

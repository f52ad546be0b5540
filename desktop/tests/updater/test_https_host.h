// A small HTTPS host on 127.0.0.1 for the updater's end-to-end tests. Each
// path answers with a scripted behaviour: status, declared or undeclared
// length, chunked delivery with pauses, a stall, or a plain TCP peer that
// never speaks TLS.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace halvane::updater::test {

struct Route {
  int status = 200;
  std::string body = {};
  bool declare_length = true;
  std::optional<std::size_t> declared_length = std::nullopt;  // a lie about the length
  std::vector<std::pair<std::string, std::string>> headers = {};
  std::size_t chunk_bytes = 0;                            // 0: the whole body at once
  int pause_ms = 0;                                       // between chunks
  std::optional<std::size_t> stall_after = std::nullopt;  // send this much, then wait until stopped
};

// Test CA, a host certificate for `host` signed by it, and a self-signed
// certificate for the same name that nobody trusts.
struct TestPki {
  std::filesystem::path ca_cert;
  std::filesystem::path host_cert;
  std::filesystem::path host_key;
  std::filesystem::path untrusted_cert;
  std::filesystem::path untrusted_key;
};
TestPki make_test_pki(const std::filesystem::path& dir, const std::string& host);

class TestHttpsHost {
 public:
  enum class Mode { kTls, kSilentTcp };
  // `port` 0: any free port.
  TestHttpsHost(const std::filesystem::path& cert, const std::filesystem::path& key, Mode mode = Mode::kTls,
                std::uint16_t port = 0);
  // NOLINTNEXTLINE(bugprone-exception-escape): a host whose accept cannot be woken cannot be joined; the test ends.
  ~TestHttpsHost();
  TestHttpsHost(const TestHttpsHost&) = delete;
  TestHttpsHost& operator=(const TestHttpsHost&) = delete;

  std::uint16_t port() const { return port_; }
  void route(const std::string& path, Route r);
  // Answers of declared length keep their connection for further requests,
  // as a real update host does (off: every answer closes it).
  void keep_connections_open(bool keep);
  // Request targets in the order they arrived.
  std::vector<std::string> requests() const;
  std::size_t count(const std::string& path) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::uint16_t port_ = 0;
};

}  // namespace halvane::updater::test

// A published release on a local HTTPS update host, with the updater's
// policy, trust store and connect-to mapping pointed at it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "standard_update/standard_updater.h"
#include "standard_update/test_support/fake_app.h"
#include "standard_update/test_support/minisign_fixture.h"
#include "standard_update/test_support/temp_dir.h"
#include "standard_update_cache/digest.h"
#include "standard_update_records/records.h"
#include "tests/updater/test_https_host.h"

namespace halvane::updater::test {

inline constexpr const char* kUpdateHost = "updates.halvane.test";
inline const std::string kOrigin = std::string("https://") + kUpdateHost;

inline std::string descriptor_path(const std::string& v) { return "/releases/" + v + "/standard-update.json"; }
inline std::string installer_path(const std::string& v) {
  return "/releases/" + v + "/Halvane-" + v + "-x64-setup.exe";
}

class UpdateHostFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!minisign_available() || !run_shell("command -v openssl >/dev/null")) {
      GTEST_SKIP() << "minisign or openssl is not installed";
    }
    pki_ = make_test_pki(dir_.path(), kUpdateHost);
    key_ = make_minisign_key(dir_.path(), "release");
    host_ = std::make_unique<TestHttpsHost>(pki_.host_cert, pki_.host_key);
    updater_.options = host_options(host_->port());
  }
  void TearDown() override { host_.reset(); }

  // The options a program pointed at the local host would be given.
  UpdaterOptions host_options(std::uint16_t port) const {
    UpdaterOptions o;
    o.policy_text = policy_text(kOrigin, key_.policy_key, 26214400);
    o.transport.ca_file = pki_.ca_cert.string();
    o.transport.connect_to = {std::string(kUpdateHost) + ":443:127.0.0.1:" + std::to_string(port)};
    o.transport.bypass_proxy = true;
    // Generous: a sanitizer build on a loaded machine can take seconds for one
    // handshake. Tests of a limit set their own.
    o.limits =
        UpdaterLimits{.connect_timeout_seconds = 10, .metadata_timeout_seconds = 20, .installer_timeout_seconds = 20};
    return o;
  }
  void point_at(std::uint16_t port) { updater_.options.transport = host_options(port).transport; }

  struct Release {
    std::string version = "0.2.0";
    std::uint32_t protocol_major = 3;
    std::string installer;
    std::string descriptor;  // the signed bytes
    std::string signature;   // base64 of the signature file
    Descriptor record;
  };

  // Publishes `installer` as `version`; the descriptor text may be padded
  // with trailing blanks to `descriptor_size` bytes.
  Release publish(const std::string& version, std::string installer, std::size_t descriptor_size = 0) {
    Release r;
    r.version = version;
    r.installer = std::move(installer);
    r.record = Descriptor{version, r.protocol_major, kOrigin + installer_path(version), r.installer.size(),
                          sha256_hex(r.installer)};
    r.descriptor = descriptor_to_json(r.record) + "\n";
    if (descriptor_size > r.descriptor.size()) r.descriptor.append(descriptor_size - r.descriptor.size(), ' ');
    r.signature = base64(minisign_sign(key_, dir_.path(), r.descriptor, "timestamp:1 file:standard-update.json"));
    host_->route(descriptor_path(version), Route{.body = r.descriptor});
    host_->route(descriptor_path(version) + ".sig", Route{.body = r.signature});
    host_->route(installer_path(version), Route{.body = r.installer});
    return r;
  }

  CommandAnswer prepare(StandardUpdater& u, const std::string& version, const std::string& attempt = "attempt-1",
                        std::uint32_t major = 3) {
    return prepare_standard_update(u, app_, version, major, attempt, [this](const std::string& m) {
      std::lock_guard<std::mutex> lock(mu_);
      messages_.push_back(m);
      return true;
    });
  }

  std::vector<int> percents() {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<int> out;
    for (const auto& m : messages_) out.push_back(std::stoi(m.substr(m.find(':') + 1)));
    return out;
  }

  std::filesystem::path cache() const { return dir_.path() / "data" / "standard-update"; }

  TempDir dir_;
  TestPki pki_;
  MinisignKey key_;
  std::unique_ptr<TestHttpsHost> host_;
  FakeApp app_{dir_.path() / "data"};
  StandardUpdater updater_;
  std::mutex mu_;
  std::vector<std::string> messages_;
};

}  // namespace halvane::updater::test

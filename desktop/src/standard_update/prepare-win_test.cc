// The preparation on Windows end to end: WinHTTP against the local HTTPS
// host, the minisign check, the hash and the store into the update cache.
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

#include "standard_update/standard_updater.h"
#include "standard_update/test_support/fake_app.h"
#include "standard_update/test_support/minisign_fixture.h"
#include "standard_update/test_support/temp_dir.h"
#include "standard_update_cache/digest.h"
#include "standard_update_records/records.h"

namespace halvane::updater::test {
namespace {

// Going through u8string makes the path read the bytes as UTF-8; a plain narrow string would be
// taken in the system's code page on Windows.
std::filesystem::path from_utf8(const std::string& text) { return std::u8string(text.begin(), text.end()); }

// The host serves the files under HALVANE_TEST_HTTPS_FILES; each test
// publishes its own versions there.
class WindowsPrepare : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* port = std::getenv("HALVANE_TEST_HTTPS_PORT");
    const char* ca = std::getenv("HALVANE_TEST_HTTPS_CA");
    const char* files = std::getenv("HALVANE_TEST_HTTPS_FILES");
    // The HTTPS host is started outside the test and described by these three variables; without
    // any one of them the tests skip.
    if (port == nullptr || ca == nullptr || files == nullptr) GTEST_SKIP() << "no test HTTPS host";
    files_ = from_utf8(files);
    origin_ = std::string("https://localhost:") + port;
    key_ = make_minisign_key(dir_.path(), "release");
    UpdaterOptions& o = updater_.options;
    // Replaces the compiled-in policy, so the updater trusts the local host as origin and the key
    // made above. The limit of 26214400 bytes is 25 MiB.
    o.policy_text = policy_text(origin_, key_.policy_key, 26214400);
    o.transport.ca_file = ca;
    o.transport.bypass_proxy = true;
    o.limits =
        UpdaterLimits{.connect_timeout_seconds = 5, .metadata_timeout_seconds = 10, .installer_timeout_seconds = 30};
  }

  std::string release_path(const std::string& version, const std::string& name) const {
    return "/releases/" + version + "/" + name;
  }

  // Publishes a release whose descriptor announces `announced` but whose
  // host serves `served`, signed by `signer`.
  Descriptor publish(const std::string& version, const std::string& announced, const std::string& served,
                     const MinisignKey& signer) {
    const std::string installer_name = "Halvane-" + version + "-x64-setup.exe";
    // Size and hash come from `announced`, not from what is served, so passing two different texts
    // yields a correctly signed release whose download does not match.
    Descriptor d{version, 3, origin_ + release_path(version, installer_name), announced.size(), sha256_hex(announced)};
    // The signature covers these exact bytes, the final LF included, so the same string must be
    // both written and signed.
    const std::string descriptor = descriptor_to_json(d) + "\n";
    const auto folder = files_ / "releases" / version;
    std::filesystem::create_directories(folder);
    write_file(folder / "standard-update.json", descriptor);
    write_file(folder / "standard-update.json.sig",
               base64(minisign_sign(signer, dir_.path(), descriptor, "timestamp:1 file:standard-update.json")));
    write_file(folder / installer_name, served);
    return d;
  }

  CommandAnswer prepare(const std::string& version) {
    return prepare_standard_update(updater_, app_, version, 3, "attempt-1", [this](const std::string& m) {
      // The lock allows the sink to be called from another thread; the tests read the messages
      // after the command has returned.
      std::lock_guard<std::mutex> held(mu_);
      messages_.push_back(m);
      return true;
    });
  }

  // Has to name the folder the command derives itself: the app's data folder, given to `app_`
  // below, plus "standard-update".
  std::filesystem::path cache() const { return dir_.path() / "data" / "standard-update"; }

  TempDir dir_;
  std::filesystem::path files_;
  std::string origin_;
  MinisignKey key_;
  StandardUpdater updater_;
  FakeApp app_{dir_.path() / "data"};
  std::mutex mu_;
  std::vector<std::string> messages_;
};

TEST_F(WindowsPrepare, DownloadsVerifiesAndStoresTheInstaller) {
  std::string installer(300000, '\0');
  // Since 7 is odd, the low byte runs through all 256 values before repeating, so the content
  // includes NUL, CR and LF and would show any text conversion.
  for (std::size_t i = 0; i < installer.size(); ++i) installer[i] = static_cast<char>(i * 7);
  auto d = publish("0.2.0", installer, installer, key_);
  auto a = prepare("0.2.0");
  ASSERT_TRUE(a.ok) << a.code;
  EXPECT_EQ(a.json, descriptor_to_json(d));
  EXPECT_EQ(read_file(cache() / "pending.exe"), installer);
  EXPECT_FALSE(std::filesystem::exists(cache() / "pending.part"));
  ASSERT_FALSE(messages_.empty());
  EXPECT_EQ(messages_.back(), "{\"percent\":100}");
  // Asked again, the prepared installer is answered without a download.
  std::filesystem::remove_all(files_ / "releases" / "0.2.0");
  // The release is no longer on the host, so a success can only come from the stored installer.
  auto again = prepare("0.2.0");
  ASSERT_TRUE(again.ok) << again.code;
  EXPECT_EQ(again.json, a.json);
}

TEST_F(WindowsPrepare, RefusalsLeaveNothingInTheCache) {
  test::TempDir other_dir;
  auto other = make_minisign_key(other_dir.path(), "other");
  publish("0.3.0", "announced installer", "announced installeR", key_);  // same length, one byte changed
  // Signed with a key the policy does not hold, while size and hash are right.
  publish("0.3.1", "installer", "installer", other);
  struct Case {
    const char* version;
    const char* code;
  } cases[] = {{"0.3.0", "invalid-hash"}, {"0.3.1", "invalid-signature"}, {"0.3.2", "invalid-response"}};
  // The rows share one updater, so each refusal must also give back the permit and the lock, or
  // the next row would not get its own code. Version 0.3.2 is not published in this test, which
  // makes its descriptor request fail.
  for (const auto& c : cases) {
    auto a = prepare(c.version);
    EXPECT_FALSE(a.ok) << c.version;
    EXPECT_EQ(a.code, c.code) << c.version;
    EXPECT_FALSE(std::filesystem::exists(cache() / "pending.exe")) << c.version;
    EXPECT_FALSE(std::filesystem::exists(cache() / "pending.part")) << c.version;
  }
}

}  // namespace
}  // namespace halvane::updater::test

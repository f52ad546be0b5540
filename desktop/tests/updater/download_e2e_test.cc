// The download step against a real local HTTPS host: limits, statuses,
// declared lengths, certificates and time limits.
#include <gtest/gtest.h>

#include "tests/updater/update_host_fixture.h"

namespace halvane::updater::test {
namespace {

// The tests publish a release on the fixture's local host, often replace one of its routes with a
// misbehaving one, then run prepare and check the answer code, the progress sent and the files in
// the cache.
class Download : public UpdateHostFixture {};

// Cycles through a to z, so 28 bytes end in "zab". Neighbouring bytes differ, so content shifted
// by one byte does not compare equal.
std::string pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

TEST_F(Download, PreparesAndStoresTheInstaller) {
  auto r = publish("0.2.0", pattern(200000));
  // 200000 bytes in pieces of 4000 make 50 pauses, which spreads the body out enough for several
  // progress values.
  host_->route(installer_path("0.2.0"), Route{.body = r.installer, .chunk_bytes = 4000, .pause_ms = 1});
  auto a = prepare(updater_, "0.2.0");
  ASSERT_TRUE(a.ok) << a.code;
  EXPECT_EQ(a.json, descriptor_to_json(r.record));
  EXPECT_EQ(read_file(cache() / "pending.exe"), r.installer);
  EXPECT_FALSE(std::filesystem::exists(cache() / "pending.part"));

  auto p = percents();
  // Also guards the index p.size() - 2 below.
  ASSERT_GE(p.size(), 3u);
  EXPECT_GE(p.front(), 1);
  EXPECT_EQ(p[p.size() - 2], 99);
  EXPECT_EQ(p.back(), 100);
  // Sorted and without equal neighbours means strictly rising: no percentage is sent twice.
  EXPECT_TRUE(std::is_sorted(p.begin(), p.end()) && std::adjacent_find(p.begin(), p.end()) == p.end());

  // The whole list is compared, so an extra, repeated or reordered request fails too.
  EXPECT_EQ(host_->requests(), (std::vector<std::string>{descriptor_path("0.2.0"), descriptor_path("0.2.0") + ".sig",
                                                         installer_path("0.2.0")}));
  // Taking the slot works only because prepare has released it. The optional inside it holds the
  // prepared update that a later install uses.
  auto held = updater_.prepared_update.try_take();
  ASSERT_TRUE((*held)->has_value());
  EXPECT_EQ((**held)->descriptor, r.record);
  EXPECT_EQ((**held)->installer_path, cache() / "pending.exe");
}

// With 200 bytes each percent spans two bytes, so the expected list has no repeats and no gaps,
// and it starts at 1 rather than 0.
TEST_F(Download, ProgressOfAnInstallerDeliveredByteByByte) {
  auto r = publish("0.2.0", pattern(200));
  host_->route(installer_path("0.2.0"), Route{.body = r.installer, .chunk_bytes = 1, .pause_ms = 1});
  ASSERT_TRUE(prepare(updater_, "0.2.0").ok);
  std::vector<int> expected;
  for (int i = 1; i <= 100; ++i) expected.push_back(i);
  EXPECT_EQ(percents(), expected);
}

TEST_F(Download, BodiesExactlyAtTheCapPass) {
  // The third argument sets the descriptor's size: 16384 bytes pass here, 16385 fail in the next
  // test.
  publish("0.2.0", "x", 16384);
  // A one-byte installer: the single byte gives 99, then the store gives 100.
  auto a = prepare(updater_, "0.2.0");
  ASSERT_TRUE(a.ok) << a.code;
  EXPECT_EQ(percents(), (std::vector<int>{99, 100}));
}

TEST_F(Download, OverTheCap) {
  // The code tells when the excess was noticed: a declared length is refused from the header
  // alone, an undeclared one only while the body is being read.
  struct Case {
    const char* what;
    std::size_t descriptor_size;
    bool declare;
    const char* code;
  } cases[] = {
      {"declared descriptor over cap", 16385, true, "invalid-response"},
      {"undeclared descriptor over cap", 16385, false, "response-too-large"},
  };
  for (const auto& c : cases) {
    auto r = publish("0.2.0", "x", c.descriptor_size);
    host_->route(descriptor_path("0.2.0"), Route{.body = r.descriptor, .declare_length = c.declare});
    auto a = prepare(updater_, "0.2.0");
    EXPECT_EQ(a.code, c.code) << c.what;
  }
  // A fresh release with a normal descriptor, so that the signature is the part that fails.
  auto r = publish("0.2.0", "x");
  // Pads the real signature with spaces to exactly 4097 bytes.
  std::string big_sig = r.signature + std::string(4097 - r.signature.size(), ' ');
  host_->route(descriptor_path("0.2.0") + ".sig", Route{.body = big_sig});
  EXPECT_EQ(prepare(updater_, "0.2.0").code, "invalid-response");
  host_->route(descriptor_path("0.2.0") + ".sig", Route{.body = big_sig, .declare_length = false});
  EXPECT_EQ(prepare(updater_, "0.2.0").code, "response-too-large");
  // None of these attempts reached the installer, so no progress was sent.
  EXPECT_TRUE(messages_.empty());
}

TEST_F(Download, InstallerLengthsAgainstTheDescriptor) {
  auto r = publish("0.2.0", pattern(50000));
  // Declared one byte longer: refused before any body byte, no progress.
  host_->route(installer_path("0.2.0"), Route{.body = r.installer + "!"});
  // The descriptor gives 50000 bytes while the response declares 50001.
  EXPECT_EQ(prepare(updater_, "0.2.0").code, "invalid-response");
  EXPECT_TRUE(messages_.empty());
  // One byte shorter: read to its end, then the hash check fails.
  host_->route(installer_path("0.2.0"), Route{.body = r.installer.substr(1)});
  EXPECT_EQ(prepare(updater_, "0.2.0").code, "invalid-hash");
  // Growing past the cap without a declared length; progress sent so far stays sent.
  messages_.clear();
  // 70000 bytes arrive in pieces of 10000 against a descriptor that allows 50000, so some progress
  // goes out before the limit is passed.
  host_->route(
      installer_path("0.2.0"),
      Route{.body = r.installer + pattern(20000), .declare_length = false, .chunk_bytes = 10000, .pause_ms = 5});
  EXPECT_EQ(prepare(updater_, "0.2.0").code, "response-too-large");
  EXPECT_FALSE(percents().empty());
  EXPECT_NE(percents().back(), 100);
  // Right length, other content.
  std::string other = r.installer;
  // Flips the lowest bit of one byte: index 100 holds 'w' (100 % 26 is 22), which becomes 'v'. The
  // length stays right, so only the hash can tell.
  other[100] ^= 1;
  host_->route(installer_path("0.2.0"), Route{.body = other});
  EXPECT_EQ(prepare(updater_, "0.2.0").code, "invalid-hash");
  EXPECT_FALSE(std::filesystem::exists(cache() / "pending.exe"));
  EXPECT_FALSE(std::filesystem::exists(cache() / "pending.part"));
  // Four failed attempts must leave nothing in memory either, and the slot free to take.
  auto held = updater_.prepared_update.try_take();
  EXPECT_FALSE((*held)->has_value());
}

TEST_F(Download, StatusMustBeExactly200AndRedirectsAreNotFollowed) {
  auto r = publish("0.2.0", "x");
  // 204 and 206 are success codes too, yet are refused. A 204 response has no body, so its route
  // sends neither content nor a length.
  for (int status : {204, 206, 301, 302, 404, 500}) {
    host_->route(descriptor_path("0.2.0"), Route{.status = status,
                                                 .body = status == 204 ? "" : r.descriptor,
                                                 .declare_length = status != 204,
                                                 .headers = {{"Location", kOrigin + "/moved"}}});
    EXPECT_EQ(prepare(updater_, "0.2.0").code, "invalid-response") << status;
  }
  // The answer code alone would not prove this, as a followed redirect could fail with the same
  // code; the host's request count does.
  EXPECT_EQ(host_->count("/moved"), 0u);
  // Restores the descriptor so that the next attempt gets as far as the installer's redirect.
  host_->route(descriptor_path("0.2.0"), Route{.body = r.descriptor});
  host_->route(installer_path("0.2.0"), Route{.status = 301, .headers = {{"Location", kOrigin + "/moved"}}});
  EXPECT_EQ(prepare(updater_, "0.2.0").code, "invalid-response");
  EXPECT_EQ(host_->count("/moved"), 0u);
}

TEST_F(Download, SignatureAndDescriptorFailures) {
  auto r = publish("0.2.0", "x");
  // One added space leaves the content readable but no longer matching its signature.
  host_->route(descriptor_path("0.2.0"), Route{.body = r.descriptor + " "});
  EXPECT_EQ(prepare(updater_, "0.2.0").code, "invalid-signature");
  // The signature is checked before the installer is requested.
  EXPECT_EQ(host_->count(installer_path("0.2.0")), 0u);

  // A correctly signed descriptor for another version than the one asked for.
  auto other = publish("0.3.0", "y");
  // Descriptor and signature belong together, so the signature check passes and only the version
  // comparison can refuse them.
  host_->route(descriptor_path("0.2.0"), Route{.body = other.descriptor});
  host_->route(descriptor_path("0.2.0") + ".sig", Route{.body = other.signature});
  EXPECT_EQ(prepare(updater_, "0.2.0").code, "invalid-descriptor");
  // The descriptor and signature URLs come from the requested version alone.
  for (const auto& path : host_->requests()) EXPECT_EQ(path.find("0.1.9"), std::string::npos) << path;
}

TEST_F(Download, NetworkFailures) {
  publish("0.2.0", pattern(1000));
  // A certificate from a CA the client does not trust.
  {
    TestHttpsHost untrusted(pki_.untrusted_cert, pki_.untrusted_key);
    point_at(untrusted.port());
    EXPECT_EQ(prepare(updater_, "0.2.0").code, "network");
  }
  // A peer that accepts the connection but never answers the TLS handshake.
  {
    TestHttpsHost silent("", "", TestHttpsHost::Mode::kSilentTcp);
    point_at(silent.port());
    // Shortened so the silent peer is given up after about two seconds.
    updater_.options.limits.connect_timeout_seconds = 2;
    EXPECT_EQ(prepare(updater_, "0.2.0").code, "network");
  }
  // Nothing listening.
  {
    // The inner scope destroys the host, which leaves a port number that was just in use with no
    // listener behind it.
    std::uint16_t closed;
    {
      TestHttpsHost gone(pki_.host_cert, pki_.host_key);
      closed = gone.port();
    }
    point_at(closed);
    EXPECT_EQ(prepare(updater_, "0.2.0").code, "network");
  }
  point_at(host_->port());
  // Raised again so the drip below is ended by the installer limit and not by the connect limit.
  updater_.options.limits.connect_timeout_seconds = 10;
  // A drip that keeps sending but outlasts the total time limit.
  updater_.options.limits.installer_timeout_seconds = 2;
  auto r = publish("0.2.0", pattern(1000));
  // 1000 bytes at 10 per 100 ms need about 10 seconds, well past the limit of 2.
  host_->route(installer_path("0.2.0"), Route{.body = r.installer, .chunk_bytes = 10, .pause_ms = 100});
  EXPECT_EQ(prepare(updater_, "0.2.0").code, "network");
  EXPECT_FALSE(std::filesystem::exists(cache() / "pending.exe"));
}

TEST_F(Download, GoneProgressReceiverDoesNotStopTheDownload) {
  auto r = publish("0.2.0", pattern(5000));
  // Calls the function directly to pass a progress callback that throws; the exception must
  // neither escape nor keep the installer from being stored.
  auto a = prepare_standard_update(updater_, app_, "0.2.0", 3, "a",
                                   [](const std::string&) -> bool { throw std::runtime_error("channel closed"); });
  ASSERT_TRUE(a.ok) << a.code;
  EXPECT_EQ(read_file(cache() / "pending.exe"), r.installer);
}

}  // namespace
}  // namespace halvane::updater::test

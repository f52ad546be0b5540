// halvane-desktop.exe under Wine, driven through its page port as the web
// application drives it: start-up and the window's data folder, the page's
// origin, the command bridge, the local-core round trip through brannock.exe,
// the link commands through the system's URL handler, and the update road
// against a loopback HTTPS host.
#include <windows.h>
#include <gtest/gtest.h>
#include <wincrypt.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "common/wide_text-win.h"
#include "tests/windows/page_host.h"

namespace halvane::test {
namespace {

using nlohmann::ordered_json;

// The folder of the running test binary, from which the program, the recorder and the scratch
// folders are all located. The string is built from the length the call returns, not up to a
// terminator.
std::filesystem::path build_dir() {
  wchar_t self[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  return std::filesystem::path(std::wstring(self, n)).parent_path();
}
std::filesystem::path program_dir() { return build_dir() / "desktop"; }
std::wstring program() { return (program_dir() / "halvane-desktop.exe").wstring(); }

// Binary mode keeps line breaks as they are on disk, which the byte comparison with a decoded
// response needs. A file that cannot be opened gives an empty string, so the caller has to notice
// it.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::filesystem::path app_data() { return local_appdata() / "app.halvane.desktop"; }

// The error_code overload does not throw on a failed removal: a path that is not there is fine,
// and a file still held open is left behind without failing the test.
void remove_all_quietly(const std::filesystem::path& p) {
  std::error_code ec;
  std::filesystem::remove_all(p, ec);
}

// Replies are compared as text, so the key order and the lack of spaces count here.
std::string ok_null() { return R"({"ok":true,"value":null})"; }
// nlohmann::json sorts its keys, so the text starts with the error although ok is written first:
// failed("cancelled") gives {"error":"cancelled","ok":false}.
std::string failed(const std::string& error) { return nlohmann::json{{"ok", false}, {"error", error}}.dump(); }

// A started program whose window opened and whose page loaded.
class Desktop : public ::testing::Test {
 protected:
  // With the folder gone before each test, a later check that it exists shows that this run made
  // it. It also clears a pending.exe that an earlier update test left under standard-update.
  void SetUp() override { remove_all_quietly(app_data()); }

  // A failed connect is recorded without stopping, so the caller still receives a host and the
  // failure carries the program's stderr.
  std::unique_ptr<PageHost> start(std::vector<std::pair<std::wstring, std::wstring>> env = {}) {
    auto host = std::make_unique<PageHost>(Started{program(), {}, std::move(env)});
    EXPECT_TRUE(host->connect()) << host->stderr_text();
    return host;
  }
  // Ends the program the normal way and requires exit code 0. The ASSERT returns from this helper
  // alone, so a test that calls it carries on with its next line.
  void close(PageHost& host) {
    host.send({{"op", "close"}});
    auto code = host.wait_exit();
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0u) << host.stderr_text();
  }
};

TEST_F(Desktop, OpensTheMainWindowOnTheEmbeddedIndexAndEndsWhenItCloses) {
  auto host = start();
  const auto& c = host->created();
  EXPECT_EQ(c["label"], "main");
  EXPECT_EQ(c["title"], "Halvane");
  EXPECT_EQ(c["width"], 1280);
  EXPECT_EQ(c["height"], 800);
  // The framework's default data folder: Local AppData and the identifier.
  EXPECT_EQ(std::filesystem::path(wide_text(c["dataFolder"].get<std::string>())), app_data());
  EXPECT_TRUE(std::filesystem::is_directory(app_data()));
  auto page_script = host->next("addScript");
  ASSERT_TRUE(page_script);
  EXPECT_EQ((*page_script)["world"], "");
  EXPECT_NE((*page_script)["source"].get<std::string>().find("__HALVANE_DESKTOP__"), std::string::npos);
  EXPECT_EQ(host->token().size(), 64u);
  auto load = host->next("load");
  ASSERT_TRUE(load);
  EXPECT_EQ((*load)["uri"], "halvane://app.halvane.invalid/index.html");

  // The expected bytes come from the web build on disk. The cases cover the root, a path without
  // its extension (legal/terms.en is served from terms.en.html) and an unknown path, which gets
  // the index with status 200 rather than a 404.
  const auto web = std::filesystem::path(HALVANE_TEST_WEB_BUILD);
  struct Case {
    std::string uri;
    std::filesystem::path file;
    std::string type;
  } cases[] = {
      {"halvane://app.halvane.invalid/index.html", web / "index.html", "text/html"},
      {"halvane://app.halvane.invalid/", web / "index.html", "text/html"},
      {"halvane://app.halvane.invalid/legal/terms.en", web / "legal" / "terms.en.html", "text/html"},
      {"halvane://app.halvane.invalid/no/such/page", web / "index.html", "text/html"},
  };
  // Raised inside the comparison of the response's id, so the four cases use 1 to 4 and the
  // navigations below all go out with 5.
  int id = 1;
  for (const auto& k : cases) {
    host->send({{"op", "request"}, {"id", id}, {"uri", k.uri}});
    auto r = host->next("response");
    ASSERT_TRUE(r) << k.uri;
    EXPECT_EQ((*r)["id"], id++);
    EXPECT_EQ((*r)["status"], 200) << k.uri;
    EXPECT_NE((*r)["contentType"].get<std::string>().find(k.type), std::string::npos) << k.uri;
    EXPECT_FALSE((*r)["contentSecurityPolicy"].get<std::string>().empty());
    std::string body = (*r)["body"];
    std::string expected = read_file(k.file);
    // The page's bytes, base64 on the port.
    DWORD size = 0;
    // Without a buffer this call just reports the decoded size; the second call then fills a
    // string of that size.
    CryptStringToBinaryA(body.c_str(), static_cast<DWORD>(body.size()), CRYPT_STRING_BASE64, nullptr, &size, nullptr,
                         nullptr);
    std::string decoded(size, '\0');
    CryptStringToBinaryA(body.c_str(), static_cast<DWORD>(body.size()), CRYPT_STRING_BASE64,
                         reinterpret_cast<BYTE*>(decoded.data()), &size, nullptr, nullptr);
    EXPECT_EQ(decoded, expected) << k.uri;
  }
  host->send({{"op", "request"}, {"id", 99}, {"uri", "halvane://elsewhere.invalid/index.html"}});
  auto other = host->next("response");
  ASSERT_TRUE(other);
  EXPECT_EQ((*other)["status"], 404);

  // Navigation stays on the application's origin; no new windows.
  struct Nav {
    std::string uri;
    bool new_window;
    bool allowed;
  } navs[] = {{"halvane://app.halvane.invalid/legal/terms.en.html", false, true},
              {"https://example.com/", false, false},
              {"halvane://app.halvane.invalid/index.html", true, false},
              {"halvane://app.halvane.invalid/index.html", false, true}};
  // The index address appears twice, refused with newWindow set and allowed without it, so it is
  // the flag and not the address that decides there.
  for (const auto& n : navs) {
    host->send({{"op", "navigate"}, {"id", id}, {"uri", n.uri}, {"newWindow", n.new_window}});
    auto r = host->next("navigation");
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)["allowed"], n.allowed) << n.uri;
  }

  // The bridge: unknown commands, argument errors, a foreign sender.
  EXPECT_EQ(host->call("no_such_command", ordered_json::object()), failed("Command no_such_command not found"));
  EXPECT_EQ(
      host->call("open_external_url", ordered_json::object()),
      failed("invalid args `url` for command `open_external_url`: command open_external_url missing required key url"));
  // Cancelling while no update is being prepared counts as success, not as an error.
  EXPECT_EQ(host->call("cancel_standard_update", {{"attempt", ""}}), ok_null());
  EXPECT_EQ(host->call("plugin:shell|open", {{"path", "https://example.com/"}}), failed("shell.open not allowed"));
  // Sent as a raw message so that the token can be a wrong one. The refusal still comes back as a
  // reply under the message's own id, 500.
  host->send({{"op", "message"}, {"id", 500}, {"text", R"({"token":"forged","call":"{}"})"}});
  EXPECT_EQ(host->reply_to(500), failed("commands are not allowed from this frame"));
  close(*host);
  // Looks for the trace of the refused example.com navigation above, once the program has ended
  // and has no more to write.
  EXPECT_NE(host->stderr_text().find("navigation refused: https://example.com/"), std::string::npos);
}

TEST_F(Desktop, StartUpEndsWithTheSetupFailureWhenTheDataFolderCannotBeMade) {
  // The parent has to exist before the plain file can be put at the data folder's path; SetUp has
  // just removed whatever stood there.
  std::filesystem::create_directories(local_appdata());
  { std::ofstream(app_data()) << "a file where the folder goes"; }
  // Built directly and not through start(), which would count the failed connect as a test
  // failure.
  PageHost host(Started{program(), {}, {}});
  EXPECT_FALSE(host.connect(std::chrono::seconds(60)));
  auto code = host.wait_exit();
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 1u);
  EXPECT_NE(host.stderr_text().find("failed to setup app: error encountered during setup hook: cannot make the web "
                                    "view data folder"),
            std::string::npos)
      << host.stderr_text();
  // An ASSERT that returns early skips this line; the next test's SetUp then clears the file,
  // since remove_all deletes a plain file as well as a folder.
  std::filesystem::remove(app_data());
}

TEST_F(Desktop, WithoutTheEngineStartUpEndsWithTheSetupFailure) {
  PageHost host(Started{program(), {}, {}}, /*with_port=*/false);
  auto code = host.wait_exit();
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 1u);
  // The whole of stderr is compared, its CR LF included, so one extra line of output from the
  // program fails the test.
  EXPECT_EQ(host.stderr_text(),
            "failed to setup app: error encountered during setup hook: the web content engine (Microsoft Edge "
            "WebView2) is not part of this build\r\n");
}

TEST_F(Desktop, TheStoreProfileGivesTheWindowItsDataFolderUnderThePackagesLocalState) {
  const auto store = local_appdata() / "Packages" / "Varnel.Halvane_4kq2hbtxr9w1m" / "LocalState" / "WebView";
  // This folder lies outside app_data(), so SetUp does not clear it. It is removed here in case an
  // earlier run stopped before its own clean-up at the end.
  remove_all_quietly(local_appdata() / "Packages" / "Varnel.Halvane_4kq2hbtxr9w1m");
  PageHost host(Started{(build_dir() / "store_profile_window.exe").wstring(), {}, {}});
  ASSERT_TRUE(host.connect()) << host.stderr_text();
  EXPECT_EQ(std::filesystem::path(wide_text(host.created()["dataFolder"].get<std::string>())), store);
  EXPECT_TRUE(std::filesystem::is_directory(store));
  host.send({{"op", "close"}});
  // An empty optional does not equal 0, so a program that fails to end is caught here as well as
  // one that ends with another code.
  EXPECT_EQ(host.wait_exit(), 0u);
  remove_all_quietly(local_appdata() / "Packages" / "Varnel.Halvane_4kq2hbtxr9w1m");
}

// --- The local-core bridge: one brannock.exe per request.

TEST_F(Desktop, LocalCoreRepliesAreTheLinuxProgramsForEachCommand) {
  const std::wstring table = env_path(L"HALVANE_TEST_DESKTOP_REPLIES");
  if (table.empty()) GTEST_SKIP() << "HALVANE_TEST_DESKTOP_REPLIES is not set";
  // The replies are compared byte for byte with stored ones, so the time zone and the logs folder
  // are set here and not taken from the machine.
  auto host = start({{L"TZ", L"UTC"}, {L"EFT_LOGS_DIR", env_path(L"HALVANE_TEST_EFT_LOGS_DIR")}});
  std::ifstream in{std::filesystem::path(table)};
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    // label TAB request TAB the Linux program's reply
    auto a = line.find('\t'), b = line.find('\t', a + 1);
    // One check covers both tabs. Without a first tab a is npos, a + 1 wraps to 0, and the second
    // search finds nothing either, which leaves b at npos.
    ASSERT_NE(b, std::string::npos) << line;
    std::string label = line.substr(0, a);
    // The text between the tabs: with a at 5 and b at 9 it starts at 6 and is 3 characters long.
    // Text that is not JSON throws, which gtest reports as a failure.
    auto request = nlohmann::json::parse(line.substr(a + 1, b - a - 1));
    // The scanner's text goes to the page as it printed it, its closing line
    // break too (which the table's line leaves out).
    std::string expected = "{\"ok\":true,\"value\":" + line.substr(b + 1) + "\n}";
    std::string got = host->call("local_core_request", {{"request", request}});
    EXPECT_EQ(got, expected) << label;
    std::printf("%s reply: %s: %.120s\n", got == expected ? "same" : "DIFFERENT", label.c_str(), got.c_str());
    ++rows;
  }
  // A table that cannot be opened or is cut short would run the loop too few times and pass
  // unnoticed; this minimum stops that.
  EXPECT_GE(rows, 9);
  // A request that is no object is relayed as such; the scanner answers it.
  auto odd = nlohmann::json::parse(host->call("local_core_request", {{"request", "text"}}));
  // Two levels of ok: the outer one says that the bridge got an answer, the inner one is the
  // scanner's own verdict on the request.
  EXPECT_EQ(odd["ok"], true);
  EXPECT_EQ(odd["value"]["ok"], false);
  EXPECT_EQ(host->call("local_core_request", ordered_json::object()),
            failed("invalid args `request` for command `local_core_request`: command local_core_request missing "
                   "required key request"));
  close(*host);
}

TEST_F(Desktop, LocalCoreRequestsRunSideBySide) {
  auto host = start();
  // A folder wait holds its process; a version request beside it answers at once.
  int wait_id = host->start_call("local_core_request", {{"request",
                                                         {{"command", "wait-folder-change"},
                                                          {"folder", utf8_text(build_dir().wstring())},
                                                          {"kind", "screenshots"},
                                                          {"timeoutMs", 20000}}}});
  // The limit of 15 seconds is shorter than the folder wait's 20000 ms. Were the requests run one
  // after the other, this answer would come after the wait's end and miss its limit.
  std::string version =
      host->call("local_core_request", {{"request", {{"command", "capabilities"}}}}, std::chrono::seconds(15));
  EXPECT_NE(version.find("\"ok\":true"), std::string::npos) << version;
  // A timeout of zero asks whether the reply is already there. None means that the wait was still
  // open when the later request had been answered.
  EXPECT_FALSE(host->reply_to(wait_id, std::chrono::milliseconds(0)));
  close(*host);
}

TEST_F(Desktop, WithoutBrannockBesideItTheBridgeSaysItCouldNotStart) {
  // A copy of the program in a folder of its own, with no scanner beside it.
  auto lone = build_dir() / "lone-desktop";
  // A copy left by an earlier run has to go first, because copy_file fails when its target exists.
  remove_all_quietly(lone);
  std::filesystem::create_directories(lone);
  std::filesystem::copy_file(program(), lone / "halvane-desktop.exe");
  PageHost host(Started{(lone / "halvane-desktop.exe").wstring(), {}, {}});
  ASSERT_TRUE(host.connect());
  std::string reply = host.call("local_core_request", {{"request", {{"command", "capabilities"}}}});
  // The expected text is built from the system's own message for the error code, so the test does
  // not depend on the wording or language of that message.
  EXPECT_EQ(reply, failed("brannock could not start: " + windows_error_text(ERROR_FILE_NOT_FOUND))) << reply;
  host.send({{"op", "close"}});
  // The folder can be removed only after the program has ended, since Windows does not delete an
  // executable that is running.
  host.wait_exit();
  remove_all_quietly(lone);
}

// --- The link commands: the system's handler for https is the recorder.

class Links : public Desktop {
 protected:
  void SetUp() override {
    Desktop::SetUp();
    handler_ = env_path(L"HALVANE_TEST_URL_HANDLER_NAME");
    // A skip in SetUp keeps the test body from running, but TearDown still runs, which is why
    // event_ starts as null and is tested there.
    if (handler_.empty()) GTEST_SKIP() << "no URL handler is registered in this prefix";
    records_ = build_dir() / "link-records";
    remove_all_quietly(records_);
    // The recorder creates its file but not the folder, and it appends. The folder must therefore
    // exist, and be empty, before the program starts.
    std::filesystem::create_directories(records_);
    // Created before anything can signal it and held until TearDown. The recorder closes its own
    // handle right after signalling, and without this one the event would vanish with its signal.
    // It resets itself, so one signal releases one wait.
    event_ = CreateEventW(nullptr, FALSE, FALSE, (L"Local\\halvane-recorded-" + handler_).c_str());
  }
  void TearDown() override {
    if (event_) CloseHandle(event_);
  }
  std::vector<std::string> recorded() {
    std::vector<std::string> lines;
    // The recorder names its file after its own file name with the extension kept, so pending.exe
    // writes pending.exe.txt. When no recorder ran there is no file and the list is empty.
    std::ifstream in(records_ / (handler_ + L".txt"));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  std::wstring handler_;
  std::filesystem::path records_;
  HANDLE event_ = nullptr;
};

TEST_F(Links, AnAllowedAddressReachesTheSystemsHandlerInItsSerialisedFormAndARefusedOneNothing) {
  // The folder is set in the program's environment, from which the handler started on its behalf
  // has to receive it.
  auto host = start({{L"HALVANE_TEST_RECORD_DIR", records_.wstring()}});
  const std::string allowed_host = env_text("HALVANE_TEST_ALLOWED_HOST");
  ASSERT_FALSE(allowed_host.empty());
  // Four of the addresses differ from an allowed one in a single respect: a subdomain, the http
  // scheme, a port or a user name. Text that does not parse as an address gets an error of its
  // own.
  struct Refused {
    std::string url, error;
  } refused[] = {{"https://example.com/", "external URL is not allowed"},
                 {"https://sub." + allowed_host + "/", "external URL is not allowed"},
                 {"http://" + allowed_host + "/", "external URL is not allowed"},
                 {"https://" + allowed_host + ":8443/", "external URL is not allowed"},
                 {"https://user@" + allowed_host + "/", "external URL is not allowed"},
                 {"not a url", "invalid external URL"}};
  for (const auto& r : refused) EXPECT_EQ(host->call("open_external_url", {{"url", r.url}}), failed(r.error)) << r.url;
  // The address lies on the same host and under the same path as the one accepted below; here it
  // is the kind that leads to the refusal.
  EXPECT_EQ(host->call("open_update_url", {{"url", "https://downloads.halvane.app/releases/"}, {"kind", "other"}}),
            failed("update destination is not configured"));
  EXPECT_EQ(host->call("open_external_url", {{"url", "HTTPS://" + allowed_host + ":443/a b?q=1#f"}}), ok_null());
  // The recorder signals after writing, so its line is in the file by now. Waiting before the next
  // command also fixes the order of the two lines compared at the end.
  ASSERT_EQ(WaitForSingleObject(event_, 60000), WAIT_OBJECT_0);
  EXPECT_EQ(host->call("open_update_url",
                       {{"url", "https://downloads.halvane.app/releases/0.2.0/"}, {"kind", "releaseNotes"}}),
            ok_null());
  ASSERT_EQ(WaitForSingleObject(event_, 60000), WAIT_OBJECT_0);
  close(*host);
  // The handler is registered as "recorder" "%1": each line is that command
  // with the address the program handed over, byte for byte; the refused
  // addresses (http among them, whose handler is the recorder too) opened nothing.
  const std::string handler = "\"" + utf8_text((build_dir() / handler_).wstring()) + "\" ";
  EXPECT_EQ(recorded(), (std::vector<std::string>{handler + "\"https://" + allowed_host + "/a%20b?q=1#f\"",
                                                  handler + "\"https://downloads.halvane.app/releases/0.2.0/\""}));
}

// --- The update road against the loopback host, reached through the
// system's proxy setting; its CA is in the user's root store.

class UpdateRoad : public Desktop {
 protected:
  void SetUp() override {
    Desktop::SetUp();
    proxy_ = env_path(L"HALVANE_TEST_UPDATE_PROXY");
    if (proxy_.empty()) GTEST_SKIP() << "no update host";
    ca_ = der_of(read_file(env_path(L"HALVANE_TEST_UPDATE_CA")));
    ASSERT_FALSE(ca_.empty());
    // Replacing an existing entry lets the add succeed when a run that was cut short left the same
    // certificate in the store.
    ASSERT_TRUE(in_root_store([this](HCERTSTORE root) {
      return CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, ca_.data(), static_cast<DWORD>(ca_.size()),
                                              CERT_STORE_ADD_REPLACE_EXISTING, nullptr) != FALSE;
    }));
    records_ = build_dir() / "install-records";
    remove_all_quietly(records_);
    std::filesystem::create_directories(records_);
    // The installer is started as pending.exe, and the recorder takes the event's name from its
    // own file name.
    installed_ = CreateEventW(nullptr, FALSE, FALSE, L"Local\\halvane-recorded-pending.exe");
  }
  // The prefix outlives the test: the CA leaves the user's root store again,
  // or the next run's CA would meet this one there.
  void TearDown() override {
    if (installed_) CloseHandle(installed_);
    // Empty when SetUp skipped or could not decode the certificate; nothing was added then, so
    // there is nothing to take out.
    if (ca_.empty()) return;
    EXPECT_TRUE(in_root_store([this](HCERTSTORE root) {
      // Serves just as a search key. Deleting needs the context that the store itself returns, and
      // the delete call releases that one even when it fails, so it is not freed again here.
      PCCERT_CONTEXT ca = CertCreateCertificateContext(X509_ASN_ENCODING, ca_.data(), static_cast<DWORD>(ca_.size()));
      PCCERT_CONTEXT found =
          ca ? CertFindCertificateInStore(root, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, ca, nullptr) : nullptr;
      if (ca) CertFreeCertificateContext(ca);
      return found && CertDeleteCertificateFromStore(found);
    }));
  }
  static std::vector<BYTE> der_of(const std::string& pem) {
    DWORD size = 0;
    // A length of 0 tells the call to read up to the terminator, and the flag makes it expect the
    // BEGIN and END lines. This first pass reports the size. A failed second pass returns an empty
    // vector, which SetUp and TearDown both take as no certificate.
    CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr);
    std::vector<BYTE> der(size);
    if (!CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr))
      return {};
    return der;
  }
  // A change to the user's root store, written out before it closes: other
  // processes see it from then on.
  template <typename Change>
  static bool in_root_store(Change change) {
    HCERTSTORE root = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT");
    if (!root) return false;
    bool ok = change(root);
    // Wine writes a removal out only when told to, whatever the store holds.
    ok = CertControlStore(root, CERT_STORE_CTRL_COMMIT_FORCE_FLAG, CERT_STORE_CTRL_COMMIT, nullptr) && ok;
    CertCloseStore(root, 0);
    return ok;
  }
  std::unique_ptr<PageHost> start_program() {
    return start({{L"http_proxy", proxy_}, {L"HALVANE_TEST_RECORD_DIR", records_.wstring()}});
  }
  // prepare_standard_update with a fresh progress channel, as the update store calls it.
  int prepare(PageHost& host, const std::string& version, const std::string& attempt, std::uint64_t channel) {
    // Returns the call's id without waiting for the reply, so a test can watch the channel or send
    // a cancel while the download runs.
    return host.start_call("prepare_standard_update", {{"version", version},
                                                       {"protocolMajor", 3},
                                                       {"attempt", attempt},
                                                       {"progress", {{"__halvaneChannel", channel}}}});
  }
  std::wstring proxy_;
  std::filesystem::path records_;
  HANDLE installed_ = nullptr;
  std::vector<BYTE> ca_;  // the test CA, trusted while the test runs
};

TEST_F(UpdateRoad, PrepareWithProgressThenInstallStartsTheInstallerWithItsCommandLineAndEndsTheProgram) {
  auto host = start_program();
  auto reply = host->reply_to(prepare(*host, "0.2.0", "attempt-1", 1));
  ASSERT_TRUE(reply);
  auto answer = nlohmann::json::parse(*reply);
  ASSERT_EQ(answer["ok"], true) << *reply << host->stderr_text();
  EXPECT_EQ(answer["value"]["version"], "0.2.0");
  auto progress = host->channel_messages(1);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), (nlohmann::json{{"percent", 100}}));
  // Neighbouring values may be equal but must not fall, so a repeated percentage passes.
  for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_LE(progress[i - 1]["percent"], progress[i]["percent"]);
  const auto cache = app_data() / "standard-update";
  EXPECT_TRUE(std::filesystem::exists(cache / "pending.exe"));
  EXPECT_TRUE(std::filesystem::exists(cache / "operation.lock"));
  std::string log;
  for (const auto& p : progress) log += p.dump() + " ";
  std::printf("update road: prepare answered %s; progress %s\n", answer["value"].dump().c_str(), log.c_str());

  // Another copy of the program running keeps the installer from starting.
  {
    auto second = start_program();
    // The refusal leaves the prepared update in place. The second program must have ended before
    // the real install below, or that would be refused in the same way.
    EXPECT_EQ(host->call("install_standard_update", {{"version", "0.2.0"}}), failed("other-instance"));
    second->send({{"op", "close"}});
    ASSERT_EQ(second->wait_exit(), 0u);
  }
  // The version has to match exactly: a trailing space is enough for not-prepared, and the correct
  // call after it still succeeds.
  EXPECT_EQ(host->call("install_standard_update", {{"version", "0.2.0 "}}), failed("not-prepared"));
  // Started without waiting for a reply, because the program ends itself during this command and
  // may be gone before it answers. Either outcome is accepted further down and merely printed.
  int install = host->start_call("install_standard_update", {{"version", "0.2.0"}});
  ASSERT_EQ(WaitForSingleObject(installed_, 60000), WAIT_OBJECT_0);
  auto code = host->wait_exit();
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 0u) << host->stderr_text();
  auto reply_to_install = host->reply_to(install, std::chrono::milliseconds(0));
  std::printf("update road: install answered %s; the program ended with %lu\n",
              reply_to_install ? reply_to_install->c_str() : "(nothing before the end)", *code);
  std::string line;
  std::getline(std::ifstream(records_ / "pending.exe.txt"), line);
  std::string folder = utf8_text(program_dir().wstring());
  // The path of the installer is quoted, while the folder after /D= comes last and without quotes,
  // so it runs to the end of the line.
  EXPECT_EQ(line, "\"" + utf8_text((cache / "pending.exe").wstring()) + "\" /P /UPDATE /R /D=" + folder);
  std::printf("update road: the installer received %s\n", line.c_str());
  // The lock is free once the program has gone.
  HANDLE lock = CreateFileW((cache / "operation.lock").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            0, nullptr);
  // The open asks for no sharing, so it succeeds only if no other handle to the file is left.
  EXPECT_NE(lock, INVALID_HANDLE_VALUE);
  if (lock != INVALID_HANDLE_VALUE) CloseHandle(lock);
}

TEST_F(UpdateRoad, ACancelInMidDownloadEndsThePrepare) {
  auto host = start_program();
  int id = prepare(*host, "0.4.0", "attempt-stall", 7);
  // The first progress message shows that the download has begun; a cancel sent earlier would not
  // test the middle of it.
  ASSERT_TRUE(host->wait_channel(7, 1, std::chrono::seconds(60))) << host->stderr_text();
  // A cancel that names another attempt is answered exactly like the matching one, so the caller
  // cannot tell from the reply whether anything was stopped.
  EXPECT_EQ(host->call("cancel_standard_update", {{"attempt", "another"}}), ok_null());
  EXPECT_EQ(host->call("cancel_standard_update", {{"attempt", "attempt-stall"}}), ok_null());
  auto reply = host->reply_to(id, std::chrono::seconds(30));
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, failed("cancelled"));
  EXPECT_FALSE(std::filesystem::exists(app_data() / "standard-update" / "pending.exe"));
  EXPECT_NE(host->channel_messages(7).back(), (nlohmann::json{{"percent", 100}}));
  close(*host);
}

TEST_F(UpdateRoad, ABadSignatureRefusesTheRelease) {
  auto host = start_program();
  auto reply = host->reply_to(prepare(*host, "0.3.0", "attempt-bad", 2));
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, failed("invalid-signature"));
  EXPECT_FALSE(std::filesystem::exists(app_data() / "standard-update" / "pending.exe"));
  // A refused release leaves nothing that could be installed, neither the file nor a prepared
  // version in the program's memory.
  EXPECT_EQ(host->call("install_standard_update", {{"version", "0.3.0"}}), failed("not-prepared"));
  close(*host);
}

TEST_F(UpdateRoad, ASecondProgramPreparingMeetsTheLockOfTheFirst) {
  auto first = start_program();
  int stalled = prepare(*first, "0.4.0", "attempt-first", 1);
  // The second program may start its prepare only once the first is in mid-download and so holds
  // the lock; both work in the same data folder.
  ASSERT_TRUE(first->wait_channel(1, 1, std::chrono::seconds(60)));
  auto second = start_program();
  EXPECT_EQ(second->reply_to(prepare(*second, "0.2.0", "attempt-second", 1)), failed("other-update"));
  // The stalled prepare has to be ended before the first program is closed. Its reply under the
  // earlier id then shows that the second program's attempt had not disturbed it.
  EXPECT_EQ(first->call("cancel_standard_update", {{"attempt", "attempt-first"}}), ok_null());
  EXPECT_EQ(first->reply_to(stalled), failed("cancelled"));
  close(*second);
  close(*first);
}

}  // namespace
}  // namespace halvane::test

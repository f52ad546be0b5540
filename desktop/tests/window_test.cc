// The real window under Xvfb. The automation build of halvane-desktop (the
// same program plus a page script hook) drives the real web application and
// reports what it sees; the plain build is started once to show it runs.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kPrelude = R"JS(
const automation = async (m) => {
  const r = JSON.parse(await window.webkit.messageHandlers.halvaneAutomation.postMessage(JSON.stringify(m)));
  if (!r.ok) throw new Error(r.error);
  return r.value;
};
const report = (key, value) => automation({ op: 'log', text: JSON.stringify({ key, value }) });
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const settle = (promise) => promise.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error: String(error) }));
const bridge = () => window.__HALVANE_DESKTOP__;
if (window.top === window) {
  (async () => {
    try { await main(); } catch (e) { await report('script-error', String(e && e.stack || e)); }
    await automation({ op: 'exit', code: 0 });
  })();
} else if (typeof frameMain === 'function') {
  frameMain().catch((e) => report('frame-error', String(e && e.stack || e)));
}
)JS";

struct ShellRun {
  int status = -1;
  std::map<std::string, json> reports;
  std::string output;
};

bool have_xvfb() { return std::system("command -v xvfb-run >/dev/null 2>&1") == 0; }

std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_xvfb()) GTEST_SKIP() << "xvfb-run not found";
    root_ = fs::temp_directory_path() / ("halvane-window-" + std::to_string(getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "home");
    opened_ = root_ / "opened.txt";
    browser_ = root_ / "fake-browser";
    std::ofstream(browser_) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> " << shell_quote(opened_.string()) << "\n";
    fs::permissions(browser_, fs::perms::owner_all);
  }
  void TearDown() override {
    if (!root_.empty()) fs::remove_all(root_);
  }

  // `frame_js` runs in child frames' documents, `main_js` in the window's.
  ShellRun run(const std::string& program, const std::string& main_js, int timeout_seconds = 90,
               const std::string& frame_js = "") {
    fs::path script = root_ / "automation.js";
    std::ofstream out(script);
    out << "async function main() {\n" << main_js << "\n}\n";
    if (!frame_js.empty()) out << "async function frameMain() {\n" << frame_js << "\n}\n";
    out << kPrelude;
    out.close();
    fs::path log = root_ / "output.txt";
    std::ostringstream cmd;
    cmd << "env HOME=" << shell_quote((root_ / "home").string())
        << " XDG_DATA_HOME=" << shell_quote((root_ / "data").string())
        << " XDG_CACHE_HOME=" << shell_quote((root_ / "cache").string())
        << " XDG_CONFIG_HOME=" << shell_quote((root_ / "config").string())
        << " HALVANE_URL_OPENER=" << shell_quote(browser_.string())
        << " HALVANE_AUTOMATION_SCRIPT=" << shell_quote(script.string())
        << " timeout -k 5 " << timeout_seconds << " xvfb-run -a -s '-screen 0 1600x1000x24' "
        << shell_quote(program) << " > " << shell_quote(log.string()) << " 2>&1";
    ShellRun r;
    r.status = std::system(cmd.str().c_str());
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
      r.output += line + "\n";
      if (!line.starts_with("AUTOMATION ")) continue;
      json j = json::parse(line.substr(11), nullptr, false);
      if (j.is_object() && j.contains("key")) r.reports[j["key"]] = j["value"];
    }
    return r;
  }

  std::vector<std::string> opened() const {
    std::vector<std::string> lines;
    std::ifstream in(opened_);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
  }

  fs::path root_, opened_, browser_;
};

fs::path screenshot_dir() {
  const char* out = std::getenv("HALVANE_TEST_OUTPUT");
  fs::path dir = out && *out ? fs::path(out) : fs::path(DESKTOP_BUILD_DIR) / "test-output";
  dir /= "screenshots";
  fs::create_directories(dir);
  return dir;
}

std::string first_allowed_host() {
  std::ifstream in(EXTERNAL_LINKS_JSON);
  return json::parse(in)["allowedHosts"][0];
}

TEST_F(WindowTest, ShowsTheWebApplicationAndAnswersCommands) {
  const std::string shot = (screenshot_dir() / "desktop-main.png").string();
  const std::string host = first_allowed_host();
  std::string js = R"JS(
    await report('origin', { protocol: location.protocol, host: location.hostname, href: location.href });
    await report('bridge', typeof bridge() === 'object' && typeof bridge().invoke === 'function');
    await report('crypto', { uuid: typeof crypto.randomUUID === 'function' && crypto.randomUUID().length, subtle: !!crypto.subtle, secure: window.isSecureContext });
    let marker = null;
    for (let i = 0; i < 100 && !marker; i++) { marker = document.querySelector('[data-platform]'); if (!marker) await sleep(150); }
    await report('platform', marker ? marker.getAttribute('data-platform') : null);
    await sleep(500);
    await automation({ op: 'snapshot', path: @SHOT@ });
    await report('size', await automation({ op: 'window-size' }));
    await automation({ op: 'resize', width: 400, height: 300 });
    await sleep(500);
    await report('shrunk', await automation({ op: 'window-size' }));
    const probe = async (path) => {
      const response = await fetch(path);
      const text = await response.text();
      return { status: response.status, type: response.headers.get('content-type'), entry: text.startsWith('<!doctype html>') || text.startsWith('<!DOCTYPE html>'), length: text.length };
    };
    const script = document.querySelector('script[type="module"][src]');
    await report('served', {
      root: await probe('/'),
      unknown: await probe('/no/such/page'),
      script: script ? await probe(script.getAttribute('src')) : null,
    });
    await report('capabilities', await settle(bridge().invoke('local_core_request', { request: { command: 'capabilities' } })));
    await report('unknown', await settle(bridge().invoke('no_such_command', {})));
    await report('plugin', await settle(bridge().invoke('plugin:shell|open', { path: 'https://@HOST@/' })));
    await report('missing', await settle(bridge().invoke('open_external_url', {})));
    await report('external', await settle(bridge().invoke('open_external_url', { url: 'HTTPS://@HOST@:443/a b' })));
    await report('refused', await settle(bridge().invoke('open_external_url', { url: 'https://sub.@HOST@/' })));
    await report('update', await settle(bridge().invoke('open_update_url', { url: 'https://@HOST@/', kind: 'download' })));
    const progress = [];
    await report('prepare', await settle(bridge().invoke('prepare_standard_update',
        { version: '99.0.0', protocolMajor: 3, attempt: '', progress: bridge().channel((m) => progress.push(m)) })));
    await report('prepare-bad-channel', await settle(bridge().invoke('prepare_standard_update',
        { version: '99.0.0', protocolMajor: 3, attempt: 'a', progress: 'nope' })));
    await report('cancel', await settle(bridge().invoke('cancel_standard_update', { attempt: '' })));
    const link = document.createElement('a');
    link.href = 'https://@HOST@/blank-target';
    link.target = '_blank';
    link.textContent = 'x';
    document.body.appendChild(link);
    link.click();
    const refusedLink = document.createElement('a');
    refusedLink.href = 'https://sub.@HOST@/blank-target';
    refusedLink.target = '_blank';
    refusedLink.textContent = 'y';
    document.body.appendChild(refusedLink);
    refusedLink.click();
    await report('popup', await settle(Promise.resolve(window.open('https://@HOST@/popup'))).then((r) => r.ok && r.value === null));
    await sleep(300);
    location.href = 'https://example.com/elsewhere';
    await sleep(1500);
    await report('after-navigation', location.href);
  )JS";
  auto replace = [&js](const std::string& from, const std::string& to) {
    for (size_t p = js.find(from); p != std::string::npos; p = js.find(from, p + to.size())) js.replace(p, from.size(), to);
  };
  replace("@SHOT@", json(shot).dump());
  replace("@HOST@", host);
  fs::remove(shot);
  ShellRun r = run(AUTOMATION_PROGRAM, js);
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_FALSE(r.reports.contains("script-error")) << r.reports["script-error"];

  EXPECT_EQ(r.reports["origin"]["protocol"], "halvane:");
  EXPECT_EQ(r.reports["origin"]["host"], "app.halvane.invalid");
  EXPECT_EQ(r.reports["bridge"], true);
  EXPECT_EQ(r.reports["crypto"], json({{"uuid", 36}, {"subtle", true}, {"secure", true}}));
  EXPECT_TRUE(fs::exists(shot) && fs::file_size(shot) > 1000) << shot;
  EXPECT_EQ(r.reports["size"], json({{"width", 1280}, {"height", 800}}));
  EXPECT_GE(r.reports["shrunk"]["width"].get<int>(), 960);
  EXPECT_GE(r.reports["shrunk"]["height"].get<int>(), 640);

  // The real scanner's reply passes through whole; its shape is checked, not
  // its content.
  const json& caps = r.reports["capabilities"];
  if (HAVE_BRANNOCK) {
    ASSERT_EQ(caps["ok"], true) << caps.dump();
    ASSERT_TRUE(caps["value"].is_object()) << caps.dump();
    EXPECT_TRUE(caps["value"]["ok"].is_boolean()) << caps.dump();
  } else {
    EXPECT_TRUE(caps["error"].get<std::string>().starts_with("brannock could not start: ")) << caps.dump();
  }

  EXPECT_EQ(r.reports["unknown"], json({{"ok", false}, {"error", "Command no_such_command not found"}}));
  EXPECT_EQ(r.reports["plugin"], json({{"ok", false}, {"error", "shell.open not allowed"}}));
  EXPECT_EQ(r.reports["missing"]["error"],
            "invalid args `url` for command `open_external_url`: command open_external_url missing required key url");
  EXPECT_EQ(r.reports["external"], json({{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(r.reports["refused"], json({{"ok", false}, {"error", "external URL is not allowed"}}));
  EXPECT_EQ(r.reports["update"], json({{"ok", false}, {"error", "update destination is not configured"}}));
  // The updater refuses the empty attempt; a build without it answers "unavailable".
  const json& served = r.reports["served"];
  EXPECT_EQ(served["root"]["status"], 200);
  EXPECT_EQ(served["root"]["type"], "text/html");
  EXPECT_EQ(served["root"]["entry"], true);
  EXPECT_EQ(served["unknown"], served["root"]);
  if (!served["script"].is_null()) {
    EXPECT_EQ(served["script"]["status"], 200);
    EXPECT_EQ(served["script"]["type"], "text/javascript");
    EXPECT_EQ(served["script"]["entry"], false);
  }
  const json& prepare = r.reports["prepare"];
  EXPECT_EQ(prepare["ok"], false);
  EXPECT_TRUE(prepare["error"] == "invalid-attempt" || prepare["error"] == "unavailable") << prepare.dump();
  EXPECT_EQ(r.reports["prepare-bad-channel"]["error"],
            "invalid args `progress` for command `prepare_standard_update`: invalid type: string \"nope\", expected a "
            "progress channel");
  EXPECT_EQ(r.reports["cancel"], json({{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(r.reports["popup"], true);
  EXPECT_EQ(r.reports["after-navigation"], r.reports["origin"]["href"]);
  EXPECT_NE(r.output.find("navigation refused: https://example.com/elsewhere"), std::string::npos) << r.output;

  // The fake browser saw the serialised allowed addresses only, once each:
  // the command's, and the allowed target="_blank" link's (the refused
  // sub-domain link opened nothing).
  for (int i = 0; i < 50 && opened().size() < 2; ++i) usleep(100000);
  auto seen = opened();
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"https://" + host + "/a%20b", "https://" + host + "/blank-target"}));

  std::printf("platform marker: %s\ncapabilities through the bridge: %s\n", r.reports["platform"].dump().c_str(),
              caps.dump().substr(0, 300).c_str());
  if (r.reports["platform"].is_null()) {
    std::printf("note: the web application shows no [data-platform] marker yet\n");
  } else {
    EXPECT_EQ(r.reports["platform"], "desktop");
  }
}

// A loopback listener that only counts who knocked: the kernel completes the
// handshake of anything that connects, accepted or not.
class Knocks {
 public:
  Knocks() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 16) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      ADD_FAILURE() << "cannot listen on loopback";
      return;
    }
    port_ = ntohs(a.sin_port);
    fcntl(fd_, F_SETFL, O_NONBLOCK);
  }
  ~Knocks() {
    if (fd_ >= 0) close(fd_);
  }
  int port() const { return port_; }
  int count() {
    int n = 0;
    for (int c; (c = accept(fd_, nullptr, nullptr)) >= 0; ++n) close(c);
    return n;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// What a hostile script or frame inside the window tries: the bridge from a
// child frame, forged bridge messages, outside requests and inline script.
TEST_F(WindowTest, RefusesChildFramesAndOutsideRequests) {
  Knocks knocks;
  const std::string host = first_allowed_host();
  std::string js = R"JS(
    const violations = [];
    document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
    await report('top-handler', typeof (window.webkit && window.webkit.messageHandlers.halvane));
    // The child frame's own script (frameMain) tries the bridge and says when
    // it is done.
    let childReport = null;
    const childDone = new Promise((done) => window.addEventListener('message', (e) => {
      if (e.data && e.data.childReport) childReport = e.data.childReport;
      if (e.data === 'child-done') done();
    }));
    const frame = document.createElement('iframe');
    document.body.appendChild(frame);
    await childDone;
    await report('child-handler', childReport && childReport.handler);
    await report('child-global', childReport && childReport.global);
    // The top's own call goes through; it follows the forged one, so once it
    // has answered the forged one has been seen (and refused).
    await report('own-call', await settle(bridge().invoke('open_external_url', { url: 'https://@HOST@/from-top' })));
    // Inline script runs as it is inserted, unless the policy forbids it;
    // the same for a script written into the child's document.
    window.inlineRan = false;
    const inline = document.createElement('script');
    inline.textContent = 'window.inlineRan = "top"';
    document.body.appendChild(inline);
    frame.contentDocument.write('<script>parent.inlineRan = "child"<\/script>');
    frame.contentDocument.close();
    await report('inline-script', window.inlineRan);
    const origin = 'http://127.0.0.1:@PORT@';
    await report('fetch', await settle(fetch(origin + '/fetch').then((r) => r.status)));
    await report('image', await new Promise((done) => { const i = new Image(); i.onload = () => done('loaded'); i.onerror = () => done('error'); i.src = origin + '/image.png'; }));
    await report('socket', await new Promise((done) => { try { const s = new WebSocket('ws://127.0.0.1:@PORT@/ws'); s.onerror = () => done('error'); s.onopen = () => done('open'); } catch (e) { done('thrown'); } }));
    await report('beacon', navigator.sendBeacon(origin + '/beacon', 'x'));
    const style = document.createElement('div');
    style.setAttribute('style', 'background-image: url(' + origin + '/style.png)');
    document.body.appendChild(style);
    await report('self-fetch', await settle(fetch('/').then((r) => r.status)));
    await sleep(300);
    await report('violations', violations);
  )JS";
  auto replace = [&js](const std::string& from, const std::string& to) {
    for (size_t p = js.find(from); p != std::string::npos; p = js.find(from, p + to.size())) js.replace(p, from.size(), to);
  };
  replace("@HOST@", host);
  replace("@PORT@", std::to_string(knocks.port()));
  std::string frame_js = R"JS(
    // Reports go through the top window: the child only talks to it.
    top.postMessage({ childReport: {
      handler: typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.halvane),
      global: typeof window.__HALVANE_DESKTOP__,
    } }, '*');
    // The page script's own call message, posted to the top window.
    top.postMessage({ __halvaneBridge: 'call', id: 1, text: JSON.stringify({ command: 'open_external_url', args: { url: 'https://@HOST@/from-child' } }) }, '*');
    // A forged reply does not settle the top's calls.
    top.postMessage({ __halvaneBridge: 'reply', id: 1, text: JSON.stringify({ ok: true, value: 'forged' }) }, '*');
    top.postMessage('child-done', '*');
  )JS";
  for (size_t p = frame_js.find("@HOST@"); p != std::string::npos; p = frame_js.find("@HOST@", p + host.size())) {
    frame_js.replace(p, 6, host);
  }
  ShellRun r = run(AUTOMATION_PROGRAM, js, 60, frame_js);
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_FALSE(r.reports.contains("script-error")) << r.reports["script-error"];
  ASSERT_FALSE(r.reports.contains("frame-error")) << r.reports["frame-error"];

  EXPECT_EQ(r.reports["top-handler"], "undefined");
  EXPECT_EQ(r.reports["child-handler"], "undefined");
  EXPECT_EQ(r.reports["child-global"], "undefined");
  EXPECT_EQ(r.reports["own-call"], json({{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(r.reports["inline-script"], false);
  EXPECT_EQ(r.reports["fetch"]["ok"], false) << r.reports["fetch"].dump();
  EXPECT_EQ(r.reports["image"], "error");
  EXPECT_NE(r.reports["socket"], "open");
  EXPECT_EQ(r.reports["self-fetch"], json({{"ok", true}, {"value", 200}}));
  EXPECT_EQ(knocks.count(), 0) << "a request left the window for a foreign origin";
  std::printf("policy violations seen by the page: %s\n", r.reports["violations"].dump().c_str());
  for (int i = 0; i < 50 && opened().empty(); ++i) usleep(100000);
  EXPECT_EQ(opened(), std::vector<std::string>{"https://" + host + "/from-top"});
}

// A link in the chat, as the web application draws it, opens the system
// browser on the desktop when its host is allowed, and nothing otherwise.
TEST_F(WindowTest, AllowedChatLinkOpensTheBrowser) {
  const std::string host = first_allowed_host();
  std::string seed = R"JS(
    localStorage.setItem('halvane.local-preferences.v2', JSON.stringify({
      memo: 'map (https://@HOST@/from-chat). not https://sub.@HOST@/refused',
    }));
  )JS";
  for (size_t p = seed.find("@HOST@"); p != std::string::npos; p = seed.find("@HOST@", p + host.size())) seed.replace(p, 6, host);
  ShellRun first = run(AUTOMATION_PROGRAM, seed);
  ASSERT_EQ(first.status, 0) << first.output;
  ShellRun r = run(AUTOMATION_PROGRAM, R"JS(
    let links = [];
    for (let i = 0; i < 100 && links.length < 2; i++) {
      links = [...document.querySelectorAll('.chat-text a')];
      if (links.length < 2) await sleep(150);
    }
    await report('links', links.map((a) => ({ text: a.textContent, href: a.href, target: a.target })));
    for (const a of links) a.click();
  )JS");
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_FALSE(r.reports.contains("script-error")) << r.reports["script-error"];
  ASSERT_EQ(r.reports["links"].size(), 2u) << r.reports["links"].dump();
  EXPECT_EQ(r.reports["links"][0]["text"], "https://" + host + "/from-chat");
  EXPECT_EQ(r.reports["links"][0]["target"], "_blank");
  for (int i = 0; i < 50 && opened().empty(); ++i) usleep(100000);
  EXPECT_EQ(opened(), std::vector<std::string>{"https://" + host + "/from-chat"});
}

TEST_F(WindowTest, LocalStorageSurvivesRestart) {
  ShellRun first = run(AUTOMATION_PROGRAM, R"JS(
    localStorage.setItem('halvane.window-test', 'kept-' + location.host);
    await report('stored', localStorage.getItem('halvane.window-test'));
  )JS");
  ASSERT_EQ(first.status, 0) << first.output;
  ASSERT_EQ(first.reports["stored"], "kept-app.halvane.invalid");
  EXPECT_TRUE(fs::exists(root_ / "data" / APP_IDENTIFIER)) << "web-view data is not in the user's data folder";
  ShellRun second = run(AUTOMATION_PROGRAM, R"JS(
    await report('read', localStorage.getItem('halvane.window-test'));
  )JS");
  ASSERT_EQ(second.status, 0) << second.output;
  EXPECT_EQ(second.reports["read"], "kept-app.halvane.invalid");
}

// The shipped program opens its window and keeps running until closed.
TEST_F(WindowTest, PlainProgramStartsAndRuns) {
  ShellRun r = run(DESKTOP_PROGRAM, "", 8);
  // timeout(1) ends it after 8 s: exit status 124 means it was still running.
  ASSERT_TRUE(WIFEXITED(r.status)) << r.output;
  EXPECT_EQ(WEXITSTATUS(r.status), 124) << r.output;
  EXPECT_EQ(r.output.find("failed to setup app"), std::string::npos) << r.output;
}

}  // namespace

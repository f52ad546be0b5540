/*
 * Drives dispatch_command on a single thread against recording fakes. Harness fills
 * DispatchServices with lambdas that note what they are given, and its two spawn functions only
 * queue the work. Harness::call dispatches a command, notes whether an answer has already come,
 * then runs the queues and checks that there was exactly one reply. The tests compare that reply
 * and the recorded calls, which also shows what was not reached after an error.
 */
#include "bridge/dispatcher.h"

#include <gtest/gtest.h>

#include <deque>

namespace halvane::shell {
namespace {

using nlohmann::json;

// Records what the dispatcher passes on and gives fixed answers. The string views are copied into
// strings, as the text behind them need not outlive the call.
class FakeUpdater final : public UpdateService {
 public:
  std::vector<std::string> cancels;
  std::vector<std::pair<std::string, std::string>> gate_calls;
  // Empty makes the gate refuse; a test sets it to let an address through.
  std::optional<std::string> gate_answer;
  std::string last_prepare;

  void cancel(std::string_view attempt) override { cancels.emplace_back(attempt); }
  std::optional<std::string> allowed_destination(std::string_view url, std::string_view kind) override {
    gate_calls.emplace_back(url, kind);
    return gate_answer;
  }
  UpdateAnswer prepare(std::string_view version, std::uint32_t major, std::string_view attempt,
                       const UpdateProgressSink& progress) override {
    last_prepare = std::string(version) + "/" + std::to_string(major) + "/" + std::string(attempt);
    // Reports once before returning, so a test can see that the sink leads to the channel named in
    // the arguments.
    progress(R"({"percent":100})");
    return {true, R"({"version":"0.2.0"})", {}};
  }
  // Always fails, which lets a test follow the code field into the reply's error text.
  UpdateAnswer install(std::string_view) override { return {false, {}, "not-prepared"}; }
};

// A Harness must stay where it was built: services points at its updater and links, and the
// lambdas capture this. A copy would go on recording into the first object.
struct Harness {
  FakeUpdater updater;
  ExternalLinkPolicy links{{"github.com"}, R"({"url": "https://support.example/"})"};
  std::vector<std::string> opened;
  std::optional<std::string> open_error;
  // Work waits here until call runs it, which is what tells an immediate answer from one given by
  // a task.
  std::deque<std::function<void()>> tasks, blocking;
  std::vector<std::pair<std::uint64_t, std::string>> channel_messages;
  std::vector<json> local_core_requests;
  DispatchServices services;

  Harness() {
    services.updater = &updater;
    services.links = &links;
    services.open_url = [this](const std::string& url) {
      opened.push_back(url);
      return open_error;
    };
    services.local_core = [this](const json& request, const LocalCoreDone& done) {
      local_core_requests.push_back(request);
      // The keys are out of alphabetical order, so a reply that had been parsed and written again
      // would show a before b.
      done(std::string(R"({"ok":true,"data":{"b":1,"a":2}})"));
    };
    services.spawn_task = [this](std::function<void()> t) { tasks.push_back(std::move(t)); };
    services.spawn_blocking = [this](std::function<void()> t) { blocking.push_back(std::move(t)); };
    services.channel = [this](ChannelRef ref) -> UpdateProgressSink {
      // The id is copied into the sink because ref ends when this function returns.
      return [this, id = ref.id](const std::string& m) {
        channel_messages.emplace_back(id, m);
        return true;
      };
    };
  }

  // Dispatches and runs whatever tasks it started; answers the one reply.
  std::optional<Reply> call(const std::string& command, const json& args) {
    std::vector<Reply> replies;
    // The responder refers to the local replies, which works because both queues are emptied
    // before call returns.
    bool handled = dispatch_command(
        command, args, [&](Reply r) { replies.push_back(std::move(r)); }, services);
    if (!handled) return std::nullopt;
    // Has to be read before the queues run; afterwards every command has answered.
    bool immediate = !replies.empty();
    while (!tasks.empty()) {
      // The task is taken off the queue before it runs, so it may queue more work without
      // disturbing the one being executed.
      auto t = std::move(tasks.front());
      tasks.pop_front();
      t();
    }
    while (!blocking.empty()) {
      auto t = std::move(blocking.front());
      blocking.pop_front();
      t();
    }
    EXPECT_EQ(replies.size(), 1u) << command;
    // An answer that came before any queued work ran is accepted from these three commands only.
    if (immediate) {
      EXPECT_TRUE(command == "open_update_url" || command == "open_external_url" ||
                  command == "cancel_standard_update");
    }
    return replies.empty() ? std::nullopt : std::optional<Reply>(replies.front());
  }
};

// An unhandled command and a success both give this placeholder, so a comparison with an expected
// error fails with readable text and does not read an empty optional.
std::string error_of(const std::optional<Reply>& r) { return r && !r->ok ? r->error : "<no error>"; }

TEST(Dispatcher, NamesMatchExactly) {
  Harness h;
  // Near misses in case, trailing space and length: names are compared whole, with no trimming or
  // prefix match.
  for (const char* name : {"Open_external_url", "open_external_url ", "open", "", "plugin:shell|open"}) {
    EXPECT_FALSE(h.call(name, json::object())) << name;
  }
  EXPECT_EQ(command_not_found("nope"), "Command nope not found");
  for (const char* name : kCommandNames) {
    json args = json::object();
    // Only the presence of a reply counts here. With no arguments each command answers with an
    // error, which still proves that its name was recognised.
    EXPECT_TRUE(h.call(name, args)) << name;
  }
}

// Where a case has several bad arguments, the expected text names the one read first. With
// protocolMajor -3 and attempt 1, for instance, only protocolMajor is reported.
TEST(Dispatcher, ArgumentsReadInTableOrder) {
  Harness h;
  struct Case {
    const char* command;
    json args;
    const char* error;
  } cases[] = {
      {"open_update_url",
       {{"kind", 5}},
       "invalid args `url` for command `open_update_url`: command open_update_url missing required key url"},
      {"open_update_url",
       {{"url", "https://x/"}, {"kind", 5}},
       "invalid args `kind` for command `open_update_url`: invalid type: integer `5`, expected a string"},
      {"open_external_url", json::object(),
       "invalid args `url` for command `open_external_url`: command open_external_url missing required key url"},
      {"cancel_standard_update",
       {{"attempt", nullptr}},
       "invalid args `attempt` for command `cancel_standard_update`: invalid type: null, expected a string"},
      {"local_core_request",
       {{"other", 1}},
       "invalid args `request` for command `local_core_request`: command local_core_request missing required key "
       "request"},
      {"prepare_standard_update",
       {{"version", "0.2.0"}, {"protocolMajor", -3}, {"attempt", 1}},
       "invalid args `protocolMajor` for command `prepare_standard_update`: invalid value: integer `-3`, expected u32"},
      {"prepare_standard_update",
       {{"version", "0.2.0"}, {"protocolMajor", 3}, {"attempt", "a"}, {"progress", "x"}},
       "invalid args `progress` for command `prepare_standard_update`: invalid type: string \"x\", expected a progress "
       "channel"},
      {"install_standard_update",
       {{"version", 1}},
       "invalid args `version` for command `install_standard_update`: invalid type: integer `1`, expected a string"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(h.call(c.command, c.args)), c.error) << c.command;
  // None of the failed cases may have had an effect: nothing opened, no cancel passed on, no
  // prepare begun.
  EXPECT_TRUE(h.opened.empty());
  EXPECT_TRUE(h.updater.cancels.empty());
  EXPECT_TRUE(h.updater.last_prepare.empty());
}

TEST(Dispatcher, OpenExternalUrlOpensSerialisedForm) {
  Harness h;
  // The outer spaces go, scheme and host become lower case, :443 is dropped as the https default
  // and the inner space becomes %20. The extra argument is ignored.
  auto r = h.call("open_external_url", {{"url", " HTTPS://GitHub.com:443/a b "}, {"extra", true}});
  ASSERT_TRUE(r && r->ok);
  EXPECT_TRUE(r->value.is_null());
  EXPECT_EQ(h.opened, std::vector<std::string>{"https://github.com/a%20b"});
  EXPECT_EQ(error_of(h.call("open_external_url", {{"url", "https://evil.example/"}})), "external URL is not allowed");
  EXPECT_EQ(error_of(h.call("open_external_url", {{"url", "nope"}})), "invalid external URL");
  // This address passes the gate, so the error can only come from open_url, and it reaches the
  // reply unchanged.
  h.open_error = "No such file or directory (os error 2)";
  EXPECT_EQ(error_of(h.call("open_external_url", {{"url", "https://github.com/"}})),
            "No such file or directory (os error 2)");
}

TEST(Dispatcher, OpenUpdateUrlOpensWhatTheGateChecked) {
  Harness h;
  EXPECT_EQ(error_of(h.call("open_update_url", {{"url", "https://u.example/releases/x"}, {"kind", "Download"}})),
            "update destination is not configured");
  EXPECT_TRUE(h.opened.empty());
  // The gate's answer differs from the text sent below, so the recorded address shows which of the
  // two was opened.
  h.updater.gate_answer = "https://u.example/releases/a%20b";
  auto r = h.call("open_update_url", {{"url", "https://U.example/releases/a b"}, {"kind", "download"}});
  ASSERT_TRUE(r && r->ok);
  EXPECT_EQ(h.updater.gate_calls.back(),
            std::make_pair(std::string("https://U.example/releases/a b"), std::string("download")));
  EXPECT_EQ(h.opened, std::vector<std::string>{"https://u.example/releases/a%20b"});
}

TEST(Dispatcher, CancelAnswersNullAlways) {
  Harness h;
  // An empty attempt is still a string, so it is handed to the updater like any other.
  for (const char* attempt : {"", "attempt-1"}) {
    auto r = h.call("cancel_standard_update", {{"attempt", attempt}});
    ASSERT_TRUE(r && r->ok);
    EXPECT_TRUE(r->value.is_null());
  }
  // The parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(h.updater.cancels, (std::vector<std::string>{"", "attempt-1"}));
}

TEST(Dispatcher, TaskCommands) {
  Harness h;
  auto lc = h.call("local_core_request", {{"request", "text"}});
  ASSERT_TRUE(lc && lc->ok);
  EXPECT_EQ(h.local_core_requests.back(), "text");
  // The core's reply has an ok of its own; it stays nested under value, apart from the outer ok
  // that tells whether the command worked.
  EXPECT_EQ(page_reply_text(*lc), R"({"ok":true,"value":{"ok":true,"data":{"b":1,"a":2}}})");
  auto prep =
      h.call("prepare_standard_update",
             {{"version", "0.2.0"}, {"protocolMajor", 3}, {"attempt", "a1"}, {"progress", {{"__halvaneChannel", 4}}}});
  ASSERT_TRUE(prep && prep->ok);
  EXPECT_EQ(prep->value, json({{"version", "0.2.0"}}));
  EXPECT_EQ(h.updater.last_prepare, "0.2.0/3/a1");
  // The 4 from the progress argument comes back with the message, so the sink was made for the
  // channel the caller named.
  EXPECT_EQ(h.channel_messages, (std::vector<std::pair<std::uint64_t, std::string>>{{4, R"({"percent":100})"}}));
  EXPECT_EQ(error_of(h.call("install_standard_update", {{"version", "0.2.0"}})), "not-prepared");
}

}  // namespace
}  // namespace halvane::shell

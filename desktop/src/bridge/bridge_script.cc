/*
 * Builds the two scripts that carry a page's command to the shell and its answer back. invoke() in
 * the page script posts a window message tagged 'call'; the world script wraps its text with the
 * token, passes it to the native handler and posts the answer back tagged 'reply' under the same
 * id. Both scripts listen on the same window and see each other's messages, so the tag's value
 * tells the directions apart. The script texts hold @NAME@ placeholders, which the two builder
 * functions fill with JSON string literals.
 */
#include "bridge/bridge_script.h"

#include <nlohmann/json.hpp>

namespace halvane::shell {

namespace {

// Messages between the two worlds are plain objects tagged with this key.
constexpr const char* kTag = "__halvaneBridge";

// `pending` maps a call id to its promise: invoke('c') posts id 1 with {"command":"c","args":{}},
// and a reply for id 1 holding {"ok":true,"value":5} resolves it with 5. The entry is removed
// before the reply is parsed, so a second reply with that id is ignored. Arguments that cannot be
// stringified reject the promise and post nothing. A channel given as an argument turns into
// {"__halvaneChannel": id} through toJSON, and the deliver function uses that id to find its
// onmessage again.
constexpr const char* kPageScript = R"JS((function () {
  'use strict';
  if (window.top !== window) return;
  var post = window.postMessage.bind(window);
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var pending = new Map();
  var channels = new Map();
  var nextCall = 1;
  var nextChannel = 1;

  window.addEventListener('message', function (event) {
    var data = event.data;
    if (event.source !== window || !data || typeof data !== 'object' || data[@TAG@] !== 'reply') return;
    var entry = pending.get(data.id);
    if (!entry) return;
    pending.delete(data.id);
    var reply;
    try { reply = parse(String(data.text)); } catch (error) { entry.reject('invalid reply'); return; }
    if (reply.ok) entry.resolve(reply.value); else entry.reject(reply.error);
  });

  function call(command, args) {
    var text;
    try {
      text = stringify({ command: String(command), args: args === undefined ? {} : args });
    } catch (error) {
      return Promise.reject(String(error && error.message ? error.message : error));
    }
    return new Promise(function (resolve, reject) {
      var id = nextCall++;
      pending.set(id, { resolve: resolve, reject: reject });
      var message = { id: id, text: text };
      message[@TAG@] = 'call';
      post(message, '*');
    });
  }

  var bridge = Object.freeze({
    invoke: function (command, args) { return call(command, args); },
    // A progress channel: pass the returned object as a command argument.
    channel: function (onmessage) {
      var id = nextChannel++;
      var channel = {
        id: id,
        onmessage: onmessage,
        toJSON: function () { return { __halvaneChannel: id }; }
      };
      channels.set(id, channel);
      return channel;
    }
  });
  Object.defineProperty(window, @GLOBAL@, { value: bridge, enumerable: false, configurable: false, writable: false });
  Object.defineProperty(window, @DELIVER@, {
    value: function (id, message) {
      var channel = channels.get(id);
      if (channel && typeof channel.onmessage === 'function') channel.onmessage(message);
    },
    enumerable: false, configurable: false, writable: false
  });
})();
)JS";

// The token goes only to the native handler; the reply posted to the page carries just the id, the
// text and the tag. A rejected native call is turned into an {ok: false, error} text, so the
// page's promise still settles. The click listener only cancels the browser's own action and sends
// no command itself.
constexpr const char* kWorldScript = R"JS((function () {
  'use strict';
  if (window.top !== window) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers[@HANDLER@];
  if (!handler) return;
  var token = @TOKEN@;

  function send(text) {
    return handler.postMessage(JSON.stringify({ token: token, call: text }));
  }

  window.addEventListener('message', function (event) {
    var data = event.data;
    // Only the top window's own scripts; a child frame posting here is
    // another window, whatever its origin.
    if (event.source !== window || !data || typeof data !== 'object' || data[@TAG@] !== 'call') return;
    var id = data.id;
    var answer = function (text) {
      var message = { id: id, text: text };
      message[@TAG@] = 'reply';
      window.postMessage(message, '*');
    };
    send(String(data.text)).then(answer, function (error) {
      answer(JSON.stringify({ ok: false, error: String(error && error.message ? error.message : error) }));
    });
  });

  // An outside link left to the browser (target "_blank") opens nothing in
  // this window: the application opens outside pages itself, through
  // open_external_url, from its own click handlers. Forwarding the click
  // as well would open those pages twice.
  document.addEventListener('click', function (event) {
    var start = event.target;
    if (!(start instanceof Element)) return;
    var link = start.closest('a');
    if (!link || link.target !== '_blank') return;
    if (/^(https?:\/\/|mailto:|tel:)/i.test(link.href || '')) event.preventDefault();
  });
})();
)JS";

// The search resumes after the inserted text, so a `to` that contains `from` does not loop. `from`
// must not be empty, since an empty match would be found again without end.
void replace_all(std::string& s, const std::string& from, const std::string& to) {
  for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size())) {
    s.replace(pos, from.size(), to);
  }
}

}  // namespace

std::string bridge_page_script(const std::string& global_name) {
  std::string s = kPageScript;
  // dump() adds the quotes and escapes, so data[@TAG@] becomes data["__halvaneBridge"].
  replace_all(s, "@TAG@", nlohmann::json(kTag).dump());
  replace_all(s, "@GLOBAL@", nlohmann::json(global_name).dump());
  replace_all(s, "@DELIVER@", nlohmann::json(kDeliverFunction).dump());
  return s;
}

std::string bridge_world_script(const std::string& token) {
  std::string s = kWorldScript;
  replace_all(s, "@TAG@", nlohmann::json(kTag).dump());
  replace_all(s, "@HANDLER@", nlohmann::json(kMessageHandler).dump());
  // The token goes in last, so a part of it that looked like another placeholder would stay as it
  // is.
  replace_all(s, "@TOKEN@", nlohmann::json(token).dump());
  return s;
}

}  // namespace halvane::shell

/*
 * Builds the JavaScript that gives a page its way to call native code: a template with three
 * placeholders is copied and filled in with quoted names. In the page, invoke posts a command as
 * JSON text to the message handler and turns the JSON answer into a resolved or rejected promise.
 * Progress takes another path: a channel travels in the arguments as its id, and native code later
 * calls the deliver function with that id to reach the page's callback.
 */
#include "lib/bridge_script.h"

#include <nlohmann/json.hpp>

namespace halvane::shell {

namespace {

// Without the message handler the script returns before it defines anything. Channel ids start at
// 1, and toJSON turns the first channel into {"__halvaneChannel":1} inside the arguments.
constexpr const char* kScript = R"JS((function () {
  'use strict';
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers[@HANDLER@];
  if (!handler) return;
  var post = handler.postMessage.bind(handler);
  var channels = new Map();
  var nextChannel = 1;

  function call(command, args) {
    var text;
    try {
      text = JSON.stringify({ command: String(command), args: args === undefined ? {} : args });
    } catch (error) {
      return Promise.reject(String(error && error.message ? error.message : error));
    }
    return post(text).then(function (replyText) {
      var reply = JSON.parse(replyText);
      if (reply.ok) return reply.value;
      throw reply.error;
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

  // Links with target "_blank" go to the shell extension's open request, which
  // this window's capability does not grant: such a link opens nothing.
  document.addEventListener('click', function (event) {
    var start = event.target;
    if (!(start instanceof Element)) return;
    var link = start.closest('a');
    if (!link || link.target !== '_blank') return;
    var href = link.href || '';
    if (!/^(https?:\/\/|mailto:|tel:)/i.test(href)) return;
    event.preventDefault();
    call('plugin:shell|open', { path: href }).catch(function () {});
  });
})();
)JS";

void replace_all(std::string& s, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement that contains the searched text
  // is not replaced again. The searched text must not be empty.
  for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size())) {
    s.replace(pos, from.size(), to);
  }
}

}  // namespace

std::string bridge_script(const std::string& global_name) {
  std::string s = kScript;
  // dump() adds the quotes and escapes: halvane becomes "halvane", and the template then reads
  // handlers["halvane"].
  replace_all(s, "@HANDLER@", nlohmann::json(kMessageHandler).dump());
  replace_all(s, "@GLOBAL@", nlohmann::json(global_name).dump());
  replace_all(s, "@DELIVER@", nlohmann::json(kDeliverFunction).dump());
  return s;
}

}  // namespace halvane::shell

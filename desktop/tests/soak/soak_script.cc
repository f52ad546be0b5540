/*
 * Builds the JavaScript that drives the page during a soak. The text is a template with two
 * markers: soak_script puts the caller's settings in as JSON and the shared helper functions as
 * source, and returns one script ready to send. In the page, the script counts the calls and
 * replies it sees passing as window messages, performs actions until its round is over, and
 * reports the counts at a fixed interval through the automation handler. Each round ends in a
 * reload, and the script then has to run again in the new page, with counts from zero under a new
 * load id.
 */
#include "tests/soak/soak_script.h"

namespace halvane::soak {

namespace {

// The round number lives in session storage, so it outlasts both the reload and the
// localStorage.clear that follows odd rounds: after round 1, round 2 meets the wizard again.
// Storing new folders also reloads, but without raising the round. The first action shifts because
// step starts at round * 7 over a list of 6: round 0 starts at index 0, round 1 at index 1, round
// 2 at index 2. A failure inside act is counted and the round goes on; an error outside it ends
// the round as a script-error. The text must not contain the raw string's closing sequence.
constexpr const char* kScript = R"JS((() => {
if (window.top !== window) return;
const config = @CONFIG@;
const automation = async (m) => {
  const r = JSON.parse(await window.webkit.messageHandlers.halvaneAutomation.postMessage(JSON.stringify(m)));
  if (!r.ok) throw new Error(r.error);
  return r.value;
};
const report = (key, value) => automation({ op: 'log', text: JSON.stringify({ key, value }) });
const load = Date.now().toString(36) + '-' + Math.random().toString(36).slice(2, 8);
// A round ends with a reload; it counts on in the tab's session storage.
const round = Number(sessionStorage.getItem('halvane-soak-round') || '0');

// The page's calls and the shell's replies pass as window messages; a
// listener beside them sees both without touching the bridge.
const counts = { load, round, answered: 0, failed: 0, scannerErrors: 0, scannerErrorTexts: [], outstanding: 0, actions: 0, actionErrors: 0, setups: 0,
  byCommand: {}, errors: [], actionFailures: [] };
const calls = new Map();
window.addEventListener('message', (event) => {
  const d = event.data;
  if (event.source !== window || !d || typeof d !== 'object') return;
  if (d.__halvaneBridge === 'call') {
    try {
      const c = JSON.parse(String(d.text));
      if (c.command === 'local_core_request') calls.set(d.id, String(c.args && c.args.request && c.args.request.command));
    } catch (e) {}
  } else if (d.__halvaneBridge === 'reply' && calls.has(d.id)) {
    const command = calls.get(d.id);
    calls.delete(d.id);
    let reply;
    try { reply = JSON.parse(String(d.text)); } catch (e) { reply = { ok: false, error: 'unreadable reply' }; }
    if (reply.ok) {
      counts.answered++;
      counts.byCommand[command] = (counts.byCommand[command] || 0) + 1;
      // A scanner reply with ok false is an answer too; counted apart.
      if (reply.value && reply.value.ok === false) {
        counts.scannerErrors++;
        if (counts.scannerErrorTexts.length < 10) counts.scannerErrorTexts.push(command + ': ' + JSON.stringify(reply.value.error || reply.value));
      }
    } else {
      counts.failed++;
      if (counts.errors.length < 20) counts.errors.push(command + ': ' + JSON.stringify(reply.error));
    }
  }
});
const snapshot = () => ({ ...counts, outstanding: calls.size, at: Date.now() });
setInterval(() => { report('soak', snapshot()).catch(() => {}); }, config.reportMs);

@HELPERS@
const pick = (list, n) => list[((n % list.length) + list.length) % list.length];
let step = round * 7;

async function setup() {
  const wizard = await until('the setup wizard', () => q('.setup-modal'));
  const languages = wizard.querySelectorAll('.setup-language button');
  if (languages.length) pick([...languages], round).click();
  (await until('the terms box', () => q('.setup-modal input[type="checkbox"]'))).click();
  (await until('Next', () => enabled(q('.setup-modal .setup-actions .primary-button')))).click();
  setValue(await until('the name field', () => q('.setup-profile input:not([type])')), 'Soak ' + (round % 100));
  (await until('Next', () => enabled(q('.setup-modal .setup-actions .primary-button')))).click();
  await until('the integration page', () => q('.setup-modal.is-integrations'));
  // The detected folders are the scanner's, written for Windows; the
  // generated folders are stored below once the wizard is done.
  await sleep(config.pauseMs);
  (await until('Start', () => enabled(q('.setup-modal .setup-actions .primary-button')))).click();
  await until('the workspace', () => !q('.setup-modal'));
  counts.setups++;
}

const settingsButton = () => qa('button[aria-label]').find((b) => config.settingsLabels.includes(b.getAttribute('aria-label')) && b.closest('header'))
  || qa('button.icon-button[aria-label]').find((b) => config.settingsLabels.includes(b.getAttribute('aria-label')));
async function openSettings(tab) {
  (await until('the settings button', settingsButton)).click();
  const tabs = await until('the settings tabs', () => { const t = qa('.settings-modal [role="tab"]'); return t.length ? t : null; });
  tabs[tab % tabs.length].click();
  await sleep(300);
}
async function closeSettings() {
  const close = q('.settings-modal .close-button');
  if (close) close.click();
  await until('the settings to close', () => !q('.settings-modal'));
}

// The integration tab, and now and then the screenshot clean-up.
async function integrationTab() {
  await openSettings(1);
  await until('the folder fields', () => qa('.settings-modal .folder-field').length >= 2);
  await sleep(config.pauseMs);
  if (step % 3 === 0) {
    const remove = q('.settings-modal .settings-status + button');
    if (enabled(remove)) {
      // The question is the system's dialog, which no page script can
      // answer: the page's own confirm answers yes while the clean-up asks.
      const deleted = counts.byCommand['delete-screenshots'] || 0;
      const confirm = window.confirm;
      window.confirm = () => true;
      try {
        remove.click();
        await until('the deletion', () => (counts.byCommand['delete-screenshots'] || 0) > deleted, 30000);
      } finally {
        window.confirm = confirm;
      }
    }
  }
  await closeSettings();
}

async function otherTabs() {
  await openSettings(step);
  await sleep(config.pauseMs);
  await openTabAgain(step + 3);
  await closeSettings();
}
async function openTabAgain(tab) {
  const tabs = qa('.settings-modal [role="tab"]');
  if (tabs.length) tabs[tab % tabs.length].click();
  await sleep(config.pauseMs);
}

async function logsUpdate() {
  const heading = await until('the logs block', () => q('.logs-status-section .accordion-heading'));
  if (heading.getAttribute('aria-expanded') !== 'true') heading.click();
  const update = await until('the Update button', () => q('.logs-status button.quiet-button'));
  if (!update.disabled) update.click();
  await sleep(config.pauseMs);
}

// Requests side by side, as the page sends them while the loops' waits are
// open: the shell's replies cross each other on the main thread.
async function burst() {
  const folder = pick(config.screenshots, round);
  const requests = [];
  for (let i = 0; i < 3; ++i) {
    requests.push({ command: 'capabilities' },
      { command: 'scan-screenshots', folder, mapId: '', baselineKey: '' },
      { command: i === 1 ? 'preview-screenshot-cleanup' : 'capabilities', folder },
      { command: 'wait-folder-change', kind: i === 2 ? 'logs' : 'screenshots', folder: i === 2 ? config.logs : folder, timeoutMs: 1000 });
  }
  await Promise.allSettled(requests.map((request) => window.__HALVANE_DESKTOP__.invoke('local_core_request', { request })));
}

async function act(name, action) {
  try {
    await action();
    counts.actions++;
  } catch (e) {
    counts.actionErrors++;
    if (counts.actionFailures.length < 10) counts.actionFailures.push(name + ': ' + String(e && e.message || e));
    const close = q('.settings-modal .close-button');
    if (close) close.click();
  }
}

(async () => {
  try {
    // The root says from its first render whether the wizard is open.
    const app = await until('the application', () => q('.local-app[data-setup]'), 60000);
    if (app.getAttribute('data-setup') === 'open') await act('setup', setup);
    // Each round watches the next screenshot folder: the loops restart.
    const stored = JSON.parse(localStorage.getItem(config.preferencesKey) || '{}');
    const shots = pick(config.screenshots, round);
    if (stored.screenshotFolder !== shots || stored.logsFolder !== config.logs) {
      localStorage.setItem(config.preferencesKey, JSON.stringify({ ...stored, screenshotFolder: shots, logsFolder: config.logs }));
      await report('soak', snapshot());
      location.reload();
      return;
    }
    const end = Date.now() + config.roundMs;
    const actions = [['integration', integrationTab], ['burst', burst], ['logs', logsUpdate], ['burst', burst], ['tabs', otherTabs], ['burst', burst]];
    while (Date.now() < end) {
      const [name, action] = pick(actions, step);
      await act(name, action);
      step++;
      await sleep(config.pauseMs);
    }
    await report('soak', snapshot());
    sessionStorage.setItem('halvane-soak-round', String(round + 1));
    // Every other round starts as a first start: the wizard again.
    if (round % 2 === 1) localStorage.clear();
    location.reload();
  } catch (e) {
    await report('script-error', String(e && e.stack || e));
  }
})();
})();
)JS";

// Functions the template calls by name, so renaming one here means changing kScript too. until
// tests its condition before the time limit, so it is tried at least once, then every 100 ms, for
// 20 seconds unless the call or config.waitMs says otherwise. It stops at the first truthy value;
// an empty array is truthy, which is why openSettings turns an empty tab list into null. enabled
// gives null for a missing or disabled element, so until keeps waiting for it. setValue calls the
// prototype's setter because React puts its own on the element and would take the value as
// unchanged.
constexpr const char* kHelpers = R"JS(const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const q = (selector) => document.querySelector(selector);
const qa = (selector) => [...document.querySelectorAll(selector)];
// Polls `condition` until it answers; throws after `ms`.
const until = async (what, condition, ms = config.waitMs || 20000) => {
  const end = Date.now() + ms;
  for (;;) {
    const value = condition();
    if (value) return value;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await sleep(100);
  }
};
const enabled = (el) => (el && !el.disabled ? el : null);
// Values set the way a user's input sets them, so React sees the change.
const setValue = (el, value) => {
  const proto = el instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
  Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, value);
  el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));
};
)JS";

}  // namespace

// Works on its own copy of the script, so the template stays as it is. find returns the first
// match only, so each marker must stand in the template exactly once; a second one would reach the
// page as broken source. A marker that is absent makes replace throw std::out_of_range, which ends
// the soak through main's handler before anything is sent to the page.
std::string with_config(std::string script, const nlohmann::json& config) {
  auto put = [&script](const std::string& marker, const std::string& text) {
    script.replace(script.find(marker), marker.size(), text);
  };
  // JSON text is also a JavaScript expression, so it can stand right after `const config =` with
  // its quotes and escapes intact. It goes in first and lies ahead of the other marker, so no
  // setting may contain the text @HELPERS@: the next search would find it there.
  put("@CONFIG@", config.dump());
  // The helpers are constants, which JavaScript does not let code use before their line has run.
  // Their marker therefore has to stay below config, which until reads, and above the function at
  // the end of the script that starts the round.
  put("@HELPERS@", kHelpers);
  return script;
}

// The driver calls this once for each run, after the program has connected. The keys it passes
// must match the names the script reads from config, since a missing one is simply undefined in
// the page.
std::string soak_script(const nlohmann::json& config) { return with_config(kScript, config); }

}  // namespace halvane::soak

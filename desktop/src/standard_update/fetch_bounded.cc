/*
 * Runs HTTPS GETs one after another on a curl multi and easy handle pair that the client keeps
 * between requests. fetch_bounded points the easy handle at a Transfer on its own stack, then
 * alternates perform and poll; curl calls on_header and on_body from inside perform, and a
 * callback that refuses the answer leaves its reason in Transfer::code. That code outranks curl's
 * own result when the outcome is chosen, and a cancel outranks both. Two fetches on one client
 * must not overlap, since they would share the handles and their options.
 */
#include "standard_update/fetch_bounded.h"

#include <curl/curl.h>

#include <mutex>

#include "standard_update_records/error_codes.h"

namespace halvane::updater {
namespace {

// The easy handle keeps pointers to this after fetch_bounded returns, so nothing may drive the
// handle until the next call has replaced them.
struct Transfer {
  CURL* easy = nullptr;
  std::uint64_t cap = 0;
  const ByteObserver* observer = nullptr;
  bool collect = true;
  std::uint64_t received = 0;
  bool head_checked = false;
  std::string code;  // set when a callback stopped the transfer
  std::string body;
};

// Status and declared length are decided on the complete head, before any
// body byte is taken.
bool check_head(Transfer& t) {
  long status = 0;
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) {
    t.code = code::kInvalidResponse;
    return false;
  }
  curl_off_t declared = -1;
  // curl reports -1 when no length was declared; that passes here, and on_body enforces the cap
  // instead. With a cap of 299999, a declared 300000 is refused now, an undeclared one only once
  // the chunks add up to more.
  curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
  if (declared >= 0 && static_cast<std::uint64_t>(declared) > t.cap) {
    t.code = code::kInvalidResponse;
    return false;
  }
  // Reserves the cap rather than the declared length, so appending never reallocates, but a
  // generous cap costs memory even for a short answer.
  if (t.collect) t.body.reserve(static_cast<std::size_t>(t.cap));
  t.head_checked = true;
  return true;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  std::size_t n = size * count;
  // curl hands over one header line per call, so a line holding nothing but its line ending marks
  // the end of a head.
  bool blank = (n == 2 && data[0] == '\r' && data[1] == '\n') || (n == 1 && data[0] == '\n');
  if (!blank) return n;
  long status = 0;
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 100 && status < 200) return n;  // an interim head; the real one follows
  // Returning a count other than n makes curl stop the transfer; t.code then tells why.
  return check_head(t) ? n : 0;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  std::size_t n = size * count;
  if (!t.head_checked && !check_head(t)) return 0;
  // Compares against what is left, so the sum cannot overflow. With a cap of 10 and 8 received,
  // room is 2 and a chunk of 3 is refused whole: neither body nor observer gets part of it.
  std::uint64_t room = t.cap > t.received ? t.cap - t.received : 0;
  if (n > room) {
    t.code = code::kResponseTooLarge;
    return 0;
  }
  if (t.collect) t.body.append(data, n);
  t.received += n;
  if (t.observer != nullptr && *t.observer) (*t.observer)(std::string_view(data, n), t.received);
  return n;
}

bool curl_ready() {
  // Initialised once, even with several threads calling; a failure is remembered for the life of
  // the process.
  static const bool kReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return kReady;
}

}  // namespace

std::unique_ptr<HttpsClient> HttpsClient::create(const TransportOptions& transport, long connect_timeout_seconds) {
  if (!curl_ready()) return nullptr;
  CURLM* multi = curl_multi_init();
  CURL* easy = curl_easy_init();
  if (multi == nullptr || easy == nullptr) {
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (multi != nullptr) curl_multi_cleanup(multi);
    return nullptr;
  }
  // From here the client owns both handles, so a later failure return frees them through the
  // destructor.
  std::unique_ptr<HttpsClient> client(new HttpsClient(multi, easy));
  bool ok = curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, connect_timeout_seconds) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 512L * 1024) == CURLE_OK &&
            // A proxy tunnel's own head must not be taken for the answer's.
            curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK;
  if (!transport.ca_file.empty()) {
    // Clearing the default CA directory leaves the given file as the source of trust; otherwise
    // certificates from the system's directory could be accepted too.
    ok = ok && curl_easy_setopt(easy, CURLOPT_CAINFO, transport.ca_file.c_str()) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr) == CURLE_OK;
  }
  curl_slist* list = nullptr;
  for (const auto& entry : transport.connect_to) list = curl_slist_append(list, entry.c_str());
  // curl does not copy this list, so it must live as long as the easy handle. Storing it before ok
  // is tested also frees it when setup fails.
  client->connect_to_ = list;
  if (list != nullptr) ok = ok && curl_easy_setopt(easy, CURLOPT_CONNECT_TO, list) == CURLE_OK;
  if (transport.bypass_proxy) ok = ok && curl_easy_setopt(easy, CURLOPT_NOPROXY, "*") == CURLE_OK;
  if (!ok) return nullptr;
  return client;
}

HttpsClient::~HttpsClient() {
  curl_easy_cleanup(static_cast<CURL*>(easy_));
  curl_multi_cleanup(static_cast<CURLM*>(multi_));
  if (connect_to_ != nullptr) curl_slist_free_all(static_cast<curl_slist*>(connect_to_));
}

FetchOutcome HttpsClient::fetch_bounded(const std::string& url, std::uint64_t cap, long total_timeout_seconds,
                                        const ByteObserver* observer, CancelSignal* cancel, BodyUse body_use) {
  auto* multi = static_cast<CURLM*>(multi_);
  auto* easy = static_cast<CURL*>(easy_);
  FetchOutcome out;
  Transfer t;
  t.easy = easy;
  t.cap = cap;
  t.observer = observer;
  t.collect = body_use == BodyUse::kCollect;
  auto network = [&out] {
    out.kind = FetchOutcome::Kind::kFailed;
    out.code = code::kNetwork;
    return out;
  };
  if (curl_easy_setopt(easy, CURLOPT_URL, url.c_str()) != CURLE_OK ||
      curl_easy_setopt(easy, CURLOPT_TIMEOUT, total_timeout_seconds) != CURLE_OK ||
      curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t) != CURLE_OK ||
      curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t) != CURLE_OK ||
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L) != CURLE_OK) {
    return network();
  }
  if (curl_multi_add_handle(multi, easy) != CURLM_OK) return network();

  // curl_multi_wakeup may be called from another thread while this one polls. A wake-up that
  // arrives between the cancel check and the poll is not lost: it makes the next poll return at
  // once.
  if (cancel != nullptr) cancel->set_waker([multi] { curl_multi_wakeup(multi); });
  CURLcode result = CURLE_OK;
  bool finished = false;
  bool abandoned = false;
  while (!finished) {
    // Every wake-up looks at the cancel signal before the transfer goes on.
    if (cancel != nullptr && cancel->fired()) {
      abandoned = true;
      break;
    }
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
        result = msg->data.result;
        finished = true;
      }
    }
    if (finished) break;
    // Waits for socket activity, a wake-up or one of curl's own timers, for at most a second per
    // round; the request's total limit is CURLOPT_TIMEOUT.
    if (curl_multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
  }
  // The waker holds the bare multi handle, so it must be gone before this call returns; a later
  // notify could otherwise reach a destroyed client.
  if (cancel != nullptr) cancel->clear_waker();
  curl_multi_remove_handle(multi, easy);

  if (abandoned) {
    out.kind = FetchOutcome::Kind::kAbandoned;
    return out;
  }
  // Must come before the result check: a transfer stopped by a callback also ends with a curl
  // error, and would be reported as a network failure.
  if (!t.code.empty()) {
    out.kind = FetchOutcome::Kind::kFailed;
    out.code = t.code;
    return out;
  }
  if (!finished || result != CURLE_OK) return network();
  if (!t.head_checked && !check_head(t)) {  // a head without a body (e.g. 204)
    out.kind = FetchOutcome::Kind::kFailed;
    out.code = t.code;
    return out;
  }
  out.kind = FetchOutcome::Kind::kBody;
  out.body = std::move(t.body);
  return out;
}

}  // namespace halvane::updater

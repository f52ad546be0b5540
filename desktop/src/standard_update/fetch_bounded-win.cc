// The Windows transport: WinHTTP, the system's own HTTPS client, with its
// trust store and proxy settings.
#include <windows.h>
#include <wincrypt.h>
#include <winhttp.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <vector>

#include "common/wide_text-win.h"
#include "standard_update/fetch_bounded.h"
#include "standard_update_records/error_codes.h"

namespace halvane::updater {
namespace {

// What create() sets up besides the session: the one CA a test host may name.
struct ClientState {
  // Null means that the system's trust store decides; otherwise the context is owned here and
  // freed with the state.
  PCCERT_CONTEXT only_ca = nullptr;
  ~ClientState() {
    if (only_ca != nullptr) CertFreeCertificateContext(only_ca);
  }
};

// Turns a PEM file into a certificate context that the caller must free. A file that is missing,
// empty or not decodable gives null.
PCCERT_CONTEXT load_ca(const std::string& path) {
  // The path is taken as UTF-8; a plain char string would be read in the process's ANSI code page.
  std::ifstream in(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const std::string pem = text.str();
  DWORD size = 0;
  // With no output buffer this call reports the decoded size; the second one fills the buffer.
  if (pem.empty() || !CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                                           nullptr, &size, nullptr, nullptr)) {
    return nullptr;
  }
  std::vector<BYTE> der(size);
  if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, der.data(), &size,
                            nullptr, nullptr)) {
    return nullptr;
  }
  return CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), size);
}

// With a CA of its own the host's chain must end in exactly that CA and name
// the host; nothing of the system's store counts then.
bool chain_ends_in(HINTERNET request, PCCERT_CONTEXT ca, const std::wstring& host) {
  // The query hands over a certificate reference that must be freed, which is why the later
  // failures fall through to the cleanup instead of returning.
  PCCERT_CONTEXT server = nullptr;
  DWORD size = sizeof(PCCERT_CONTEXT);  // the option fills in a pointer
  if (!WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &server, &size) || server == nullptr) {
    return false;
  }
  // The memory store offers the CA to the chain builder as a possible issuer. That does not make
  // it trusted, so the chain is expected to carry the untrusted-root error.
  HCERTSTORE extra = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
  bool ok = extra != nullptr && CertAddCertificateContextToStore(extra, ca, CERT_STORE_ADD_ALWAYS, nullptr);
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof para;
  ok = ok && CertGetCertificateChain(nullptr, server, nullptr, extra, &para, 0, nullptr, &chain) && chain != nullptr &&
       chain->cChain == 1 && chain->rgpChain[0]->cElement >= 1;
  if (ok) {
    const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
    // Elements run from the server's certificate upwards, so the last one is where the chain ends.
    PCCERT_CONTEXT root = simple->rgpElement[simple->cElement - 1]->pCertContext;
    // The untrusted-root bit is masked because a private CA is not in the system's store. Other
    // errors, such as an expired certificate, still fail the chain.
    DWORD errors = chain->TrustStatus.dwErrorStatus & ~static_cast<DWORD>(CERT_TRUST_IS_UNTRUSTED_ROOT);
    ok = errors == CERT_TRUST_NO_ERROR && CertCompareCertificate(X509_ASN_ENCODING, root->pCertInfo, ca->pCertInfo);
  }
  if (ok) {
    // Building the chain does not look at the host name; this policy check does. Its flag
    // tolerates the unknown CA for the same reason as the mask above.
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.pwszServerName = const_cast<wchar_t*>(host.c_str());
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.dwFlags = CERT_CHAIN_POLICY_ALLOW_UNKNOWN_CA_FLAG;
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof status;
    ok = CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status) && status.dwError == 0;
  }
  if (chain != nullptr) CertFreeCertificateChain(chain);
  if (extra != nullptr) CertCloseStore(extra, 0);
  CertFreeCertificateContext(server);
  return ok;
}

// One request in WinHTTP's asynchronous mode, waited on step by step, so
// that the cancel signal or the end of the total time can close it at any
// wait: closing a request handle ends whatever it is doing. The state lives
// until WinHTTP reports the handle closed.
class AsyncRequest {
 public:
  enum class Wait { kDone, kFailed, kCancelled, kTimedOut };

  // WinHTTP calls this with the request's context value, which is the AsyncRequest itself. A
  // step's completion is recorded under the mutex and wakes the waiting thread; other notices are
  // ignored.
  static void CALLBACK on_status(HINTERNET, DWORD_PTR context, DWORD status, void* info, DWORD length) {
    auto* self = reinterpret_cast<AsyncRequest*>(context);
    if (self == nullptr) return;
    // The closing notice is the last one for the handle, so the object can go. It must be handled
    // before the lock is taken, or the guard would unlock a mutex that has been freed.
    if (status == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) {
      delete self;
      return;
    }
    std::lock_guard<std::mutex> held(self->mu_);
    switch (status) {
      case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
      case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
        self->finished_ = true;
        break;
      case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
        // For a read, the length is the number of bytes placed in the buffer; zero marks the end
        // of the body.
        self->bytes_ = length;
        self->finished_ = true;
        break;
      case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
        (void)info;
        // Both flags are set: finished ends the wait, and failed makes it return kFailed.
        self->failed_ = true;
        self->finished_ = true;
        break;
      default:
        return;
    }
    self->wake_.notify_all();
  }

  void cancel() {
    std::lock_guard<std::mutex> held(mu_);
    cancelled_ = true;
    wake_.notify_all();
  }

  // Call before each step.
  void arm() {
    std::lock_guard<std::mutex> held(mu_);
    // Done before the step starts, because its completion may arrive before the starting call
    // returns and would otherwise be wiped. The cancelled flag stays set, so a cancel between two
    // steps ends the next wait at once.
    finished_ = failed_ = false;
    bytes_ = 0;
  }

  Wait wait(std::chrono::steady_clock::time_point deadline, DWORD* bytes = nullptr) {
    std::unique_lock<std::mutex> held(mu_);
    bool woke = wake_.wait_until(held, deadline, [this] { return finished_ || cancelled_; });
    // Cancel is tested first, so it wins over a step that finished at the same moment. The byte
    // count is not written on cancel or timeout.
    if (cancelled_) return Wait::kCancelled;
    if (!woke) return Wait::kTimedOut;
    if (bytes != nullptr) *bytes = bytes_;
    return failed_ ? Wait::kFailed : Wait::kDone;
  }

 private:
  std::mutex mu_;
  std::condition_variable wake_;
  bool finished_ = false;
  bool failed_ = false;
  bool cancelled_ = false;
  DWORD bytes_ = 0;
};

// Gives nullopt when the header cannot be read, in which case the read loop still enforces the
// cap. Text that is not a number, such as "12a", or a value too large to hold becomes UINT64_MAX,
// so that the caller's comparison with its cap refuses it.
std::optional<std::uint64_t> content_length(HINTERNET request) {
  wchar_t text[32];
  DWORD size = sizeof text;
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, text, &size,
                           WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (const wchar_t* p = text; *p != L'\0'; ++p) {
    if (*p < L'0' || *p > L'9' || value > (UINT64_MAX - 9) / 10) return UINT64_MAX;
    value = value * 10 + static_cast<std::uint64_t>(*p - L'0');
  }
  return value;
}

}  // namespace

std::unique_ptr<HttpsClient> HttpsClient::create(const TransportOptions& transport, long connect_timeout_seconds) {
  // Host mapping is a facility of the test hosts on Linux; refused here
  // rather than ignored.
  if (!transport.connect_to.empty()) return nullptr;
  auto state = std::make_unique<ClientState>();
  if (!transport.ca_file.empty()) {
    state->only_ca = load_ca(transport.ca_file);
    // An unusable CA file fails the creation; going on would quietly fall back to the system's
    // trust store.
    if (state->only_ca == nullptr) return nullptr;
  }
  HINTERNET session = WinHttpOpen(
      L"halvane-desktop", transport.bypass_proxy ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
      WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
  if (session == nullptr) return nullptr;
  int connect_ms = static_cast<int>(connect_timeout_seconds * 1000);
  // The limits are for name resolution, connecting, sending and receiving. Zero switches off the
  // last two, since the deadline in fetch_bounded bounds those waits.
  if (!WinHttpSetTimeouts(session, connect_ms, connect_ms, 0, 0)) {
    WinHttpCloseHandle(session);
    return nullptr;
  }
  // The client takes over both the session and the state; its destructor casts them back and
  // releases them.
  return std::unique_ptr<HttpsClient>(new HttpsClient(session, state.release()));
}

HttpsClient::~HttpsClient() {
  WinHttpCloseHandle(static_cast<HINTERNET>(multi_));
  delete static_cast<ClientState*>(easy_);
}

// Runs one GET as a series of asynchronous steps under one deadline. A cancel gives kAbandoned.
// Failures carry a code: kInvalidResponse for a status other than 200 or a declared length over
// the cap, kResponseTooLarge for a body that outgrows it, and kNetwork for the rest, timeouts
// included.
FetchOutcome HttpsClient::fetch_bounded(const std::string& url, std::uint64_t cap, long total_timeout_seconds,
                                        const ByteObserver* observer, CancelSignal* cancel, BodyUse body_use) {
  FetchOutcome out;
  auto failed = [&out](const char* code) {
    out.kind = FetchOutcome::Kind::kFailed;
    out.code = code;
    return out;
  };
  if (cancel != nullptr && cancel->fired()) {
    out.kind = FetchOutcome::Kind::kAbandoned;
    return out;
  }
  const auto& state = *static_cast<ClientState*>(easy_);

  std::wstring wide_url = wide_text(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  // A length of -1 asks for pointers into wide_url instead of copies. They carry no terminator of
  // their own, so host and target are built from pointer and length while wide_url is alive.
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (wide_url.empty() || !WinHttpCrackUrl(wide_url.c_str(), 0, 0, &parts) || parts.nScheme != INTERNET_SCHEME_HTTPS) {
    return failed(code::kNetwork);
  }
  std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring target = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                        std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (target.empty()) target = L"/";

  HINTERNET connection = WinHttpConnect(static_cast<HINTERNET>(multi_), host.c_str(), parts.nPort, 0);
  if (connection == nullptr) return failed(code::kNetwork);
  HINTERNET request = WinHttpOpenRequest(connection, L"GET", target.c_str(), nullptr, WINHTTP_NO_REFERER,
                                         WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE);
  if (request == nullptr) {
    WinHttpCloseHandle(connection);
    return failed(code::kNetwork);
  }
  // A redirect then arrives as a plain 3xx status and fails the check for 200, so no bytes are
  // taken from another address.
  DWORD no_redirects = WINHTTP_DISABLE_REDIRECTS;
  bool ok = WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &no_redirects, sizeof no_redirects);
  // WinHTTP would reject a private CA before our own check could run. Only that error is waived
  // here, and chain_ends_in then judges the chain.
  if (ok && state.only_ca != nullptr) {
    DWORD flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
    ok = WinHttpSetOption(request, WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags);
  }
  if (!ok) {
    WinHttpCloseHandle(request);
    WinHttpCloseHandle(connection);
    return failed(code::kNetwork);
  }

  // Owned by WinHTTP from here on: freed when the request handle is closed.
  auto* async = new AsyncRequest();
  auto context = reinterpret_cast<DWORD_PTR>(async);
  if (WinHttpSetStatusCallback(request, AsyncRequest::on_status,
                               WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES,
                               0) == WINHTTP_INVALID_STATUS_CALLBACK ||
      !WinHttpSetOption(request, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context)) {
    // No double delete follows from closing the request: without a context value, the closing
    // notice reaches on_status with null and is ignored.
    delete async;
    WinHttpCloseHandle(request);
    WinHttpCloseHandle(connection);
    return failed(code::kNetwork);
  }
  if (cancel != nullptr) cancel->set_waker([async] { async->cancel(); });
  // Fixed once for the whole request: with 30 seconds in total, headers that take 20 leave 10 for
  // the body.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(total_timeout_seconds);

  std::string code_text;
  std::string body;
  bool cancelled = false;
  // If the start call itself fails, there is no completion to wait for, so the step fails at once.
  auto step = [&](auto&& start, DWORD* bytes = nullptr) {
    async->arm();
    if (!start()) return false;
    auto waited = async->wait(deadline, bytes);
    cancelled = waited == AsyncRequest::Wait::kCancelled;
    return waited == AsyncRequest::Wait::kDone;
  };
  auto run = [&]() -> bool {
    if (!step([&] {
          return WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0,
                                    context) != FALSE;
        })) {
      return false;
    }
    // The server's certificate is available once sending has completed; checking here keeps any
    // response from an unaccepted host from being read.
    if (state.only_ca != nullptr && !chain_ends_in(request, state.only_ca, host)) return false;
    if (!step([&] { return WinHttpReceiveResponse(request, nullptr) != FALSE; })) return false;
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
      return false;
    }
    auto declared = content_length(request);
    if (status != 200 || (declared && *declared > cap)) {
      code_text = code::kInvalidResponse;
      return false;
    }
    const bool collect = body_use == BodyUse::kCollect;
    // Reserving the cap keeps append from reallocating as chunks arrive. When only observing,
    // nothing is reserved and the body stays empty.
    if (collect) body.reserve(static_cast<std::size_t>(cap));
    std::vector<char> buffer(std::size_t{512} * 1024);
    std::uint64_t received = 0;
    for (;;) {
      DWORD n = 0;
      if (!step(
              [&] {
                // In asynchronous mode the count pointer must be null; the number of bytes arrives
                // through the callback and step copies it to n.
                return WinHttpReadData(request, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr) != FALSE;
              },
              &n)) {
        return false;
      }
      if (n == 0) return true;
      // Subtracting avoids overflow, as received never exceeds cap: with a cap of 100 and 90
      // received, a chunk of 11 is refused. The refused chunk is neither stored nor observed.
      if (n > cap - received) {
        code_text = code::kResponseTooLarge;
        return false;
      }
      // Added first, so the count the observer sees includes the chunk it is given.
      received += n;
      if (collect) body.append(buffer.data(), n);
      if (observer != nullptr && *observer) (*observer)(std::string_view(buffer.data(), n), received);
    }
  };
  bool complete = run();
  // Must come before the request is closed, because closing frees the object the waker points to.
  // clear_waker waits for a notify that is already running.
  if (cancel != nullptr) cancel->clear_waker();
  // Ends whatever the request still waits for; `async` goes with it.
  WinHttpCloseHandle(request);
  WinHttpCloseHandle(connection);

  if (cancelled) {
    out.kind = FetchOutcome::Kind::kAbandoned;
    return out;
  }
  // A code set by run is more specific than the general network failure, so it is reported first.
  if (!code_text.empty()) return failed(code_text.c_str());
  if (!complete) return failed(code::kNetwork);
  out.kind = FetchOutcome::Kind::kBody;
  out.body = std::move(body);
  return out;
}

}  // namespace halvane::updater

// Schannel leaves the check of the server's certificate to the system's automatic validation,
// which Windows performs when a handshake completes and a compatible layer (Wine's) does not; and
// given a bundle, libcurl turns that validation off for a check of its own. So whichever ran, the
// certificate is checked here once more before any request goes out on the connection: its chain
// built by the system's chain engine and held to the policy for TLS servers with the host name
// the transfer connected to. Revocation stays with Schannel's check, which fetches what it needs.
#include "update/exchange/server_check.h"

#include <windows.h>

#include <wincrypt.h>
// After windows.h: the security headers need its types and ask which interface is wanted.
#define SECURITY_WIN32
#include <schannel.h>
#include <security.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/win32/cert_handles.h"
#include "base/win32/pem.h"
#include "base/win32/text.h"

namespace zarvo::update {
namespace {

using base::win32::kIgnoreDates;
using base::win32::kIgnoreNameMismatch;
using base::win32::kIgnoreRevocation;
using base::win32::kIgnoreUnknownAuthority;
using base::win32::kIgnoreWrongUsage;

// With invalid certificates accepted, every fault of the chain is passed over and the host name
// alone is held to.
constexpr DWORD kAnyCertificateChecks =
    kIgnoreRevocation | kIgnoreUnknownAuthority | kIgnoreWrongUsage | kIgnoreDates;
constexpr DWORD kAnyCertificatePolicy =
    CERT_CHAIN_POLICY_IGNORE_ALL_NOT_TIME_VALID_FLAGS | CERT_CHAIN_POLICY_ALLOW_UNKNOWN_CA_FLAG |
    CERT_CHAIN_POLICY_IGNORE_WRONG_USAGE_FLAG |
    CERT_CHAIN_POLICY_IGNORE_INVALID_BASIC_CONSTRAINTS_FLAG |
    CERT_CHAIN_POLICY_IGNORE_INVALID_NAME_FLAG | CERT_CHAIN_POLICY_IGNORE_INVALID_POLICY_FLAG |
    CERT_CHAIN_POLICY_IGNORE_ALL_REV_UNKNOWN_FLAGS |
    CERT_CHAIN_POLICY_IGNORE_NOT_SUPPORTED_CRITICAL_EXT_FLAG |
    CERT_CHAIN_POLICY_IGNORE_PEER_TRUST_FLAG;

using base::win32::Certificate;
using base::win32::Chain;
using base::win32::Store;

struct EngineFreer {
  void operator()(HCERTCHAINENGINE engine) const { ::CertFreeCertificateChainEngine(engine); }
};
using Engine = std::unique_ptr<void, EngineFreer>;

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlStringDeleter {
  void operator()(char* s) const { curl_free(s); }
};

// The trust anchors of a build with extra authorities: the system's roots and those, as one
// store. None when the text holds no certificate the system can read.
Store roots_with(const std::string& extra_ca_pem) {
  const auto extra = base::win32::pem_certificates(extra_ca_pem);
  if (!extra || extra->empty()) {
    return nullptr;
  }
  Store anchors = base::win32::memory_store();
  Store system(::CertOpenSystemStoreW(0, L"ROOT"));
  if (!anchors || !system) {
    return nullptr;
  }
  PCCERT_CONTEXT cert = nullptr;
  while ((cert = ::CertEnumCertificatesInStore(system.get(), cert)) != nullptr) {
    if (!::CertAddCertificateContextToStore(anchors.get(), cert, CERT_STORE_ADD_ALWAYS, nullptr)) {
      ::CertFreeCertificateContext(cert);
      return nullptr;
    }
  }
  if (!base::win32::add_certificates(anchors.get(), *extra)) {
    return nullptr;
  }
  return anchors;
}

// The host the transfer connected to, as the certificate has to name it; empty when the URL
// cannot be read. `tls` tells whether the URL is one that goes over TLS at all.
struct Target {
  std::wstring host;
  bool tls = false;
};
Target target_of(CURL* easy) {
  const char* url = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK || url == nullptr) {
    return {};
  }
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  char* raw_scheme = nullptr;
  char* raw_host = nullptr;
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url, 0) != CURLUE_OK ||
      curl_url_get(parsed.get(), CURLUPART_SCHEME, &raw_scheme, 0) != CURLUE_OK) {
    return {};
  }
  const std::unique_ptr<char, CurlStringDeleter> scheme(raw_scheme);
  if (std::string_view(scheme.get()) != "https") {
    return {.host = {}, .tls = false};
  }
  // The name as it went into the handshake: an international one in its ASCII form.
  if (curl_url_get(parsed.get(), CURLUPART_HOST, &raw_host, CURLU_PUNYCODE) != CURLUE_OK) {
    return {.host = {}, .tls = true};
  }
  const std::unique_ptr<char, CurlStringDeleter> host(raw_host);
  std::string_view name(host.get());
  // An IPv6 address comes in the brackets of the URL; the certificate names it without them.
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
    name = name.substr(1, name.size() - 2);
  }
  return {.host = base::win32::wide(name), .tls = true};
}

}  // namespace

struct ServerCheck::State {
  bool enabled = true;
  bool any_chain = false;  // every fault of the chain passed over, the host name still held to
  DWORD ignored = 0;       // what the SSL policy passes over
  DWORD policy_flags = 0;  // and what the chain policy does
  // Demo and test builds: the system's roots and the extra authorities, and an engine that
  // anchors chains in them alone. Release builds have neither and use the default engine, the
  // one that also fetches roots the system does not hold yet.
  Store anchors;
  Engine engine;
  CURL* easy = nullptr;
};

namespace {

// Whether the server of the transfer's connection passes; any doubt is a refusal.
bool server_passes(const ServerCheck::State& state) {
  Target target = target_of(state.easy);
  if (!target.tls) {
    // Plain http, which only the insecure-transport switch lets through, has no certificate.
    return true;
  }
  if (target.host.empty()) {
    return false;
  }

  // The certificate the server presented, from the connection's Schannel context.
  curl_tlssessioninfo* session = nullptr;
  if (curl_easy_getinfo(state.easy, CURLINFO_TLS_SSL_PTR, &session) != CURLE_OK ||
      session == nullptr || session->backend != CURLSSLBACKEND_SCHANNEL ||
      session->internals == nullptr) {
    return false;
  }
  auto* context = static_cast<CtxtHandle*>(session->internals);
  PCCERT_CONTEXT raw_certificate = nullptr;
  if (::QueryContextAttributesW(context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &raw_certificate) !=
          SEC_E_OK ||
      raw_certificate == nullptr) {
    return false;
  }
  const Certificate certificate(raw_certificate);

  // Its chain, for server authentication; the certificates the server sent with its own are
  // where the engine looks for the intermediates.
  LPSTR server_auth[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof para;
  para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  para.RequestedUsage.Usage.cUsageIdentifier = 1;
  para.RequestedUsage.Usage.rgpszUsageIdentifier = server_auth;
  PCCERT_CHAIN_CONTEXT raw_chain = nullptr;
  if (!::CertGetCertificateChain(state.engine.get(), certificate.get(), nullptr,
                                 certificate->hCertStore, &para, 0, nullptr, &raw_chain)) {
    return false;
  }
  const Chain chain(raw_chain);

  // The chain's own verdict. The policy below reports these faults as well on Windows, but
  // Wine's takes a chain that reaches no root at all for a good one. A validity period outside
  // the issuer's, obsolete as a fault, is passed as libcurl's own check passes it.
  if (!state.any_chain && (chain->TrustStatus.dwErrorStatus &
                           ~static_cast<DWORD>(CERT_TRUST_IS_NOT_TIME_NESTED)) != 0) {
    return false;
  }

  // The policy for TLS servers: the chain's fit for it and the host name.
  return base::win32::passes_server_policy(chain.get(), std::move(target.host), state.ignored,
                                           state.policy_flags);
}

int before_request(void* user, char*, char*, int, int) {
  const auto* state = static_cast<const ServerCheck::State*>(user);
  return server_passes(*state) ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
}

}  // namespace

std::optional<ServerCheck> ServerCheck::make(const HttpClientOptions& options) {
  auto state = std::make_unique<State>();
  // Both switches on leave nothing to check, as they leave Schannel nothing.
  state->enabled = !(options.accept_invalid_certs && options.accept_invalid_hostnames);
  if (!state->enabled) {
    return ServerCheck(std::move(state));
  }
  if (options.accept_invalid_certs) {
    state->any_chain = true;
    state->ignored |= kAnyCertificateChecks;
    state->policy_flags |= kAnyCertificatePolicy;
  }
  if (options.accept_invalid_hostnames) {
    state->ignored |= kIgnoreNameMismatch;
  }
  if (!options.extra_ca_pem.empty()) {
    state->anchors = roots_with(options.extra_ca_pem);
    if (!state->anchors) {
      return std::nullopt;
    }
    CERT_CHAIN_ENGINE_CONFIG config{};
    // The layout of Windows 7, which every later Windows takes as well; Wine refuses the longer
    // one of Windows 8.
    config.cbSize = offsetof(CERT_CHAIN_ENGINE_CONFIG, dwExclusiveFlags);
    config.hExclusiveRoot = state->anchors.get();
    HCERTCHAINENGINE engine = nullptr;
    if (!::CertCreateCertificateChainEngine(&config, &engine)) {
      return std::nullopt;
    }
    state->engine.reset(engine);
  }
  return ServerCheck(std::move(state));
}

ServerCheck::ServerCheck(std::unique_ptr<State> state) : state_(std::move(state)) {}
ServerCheck::ServerCheck(ServerCheck&&) noexcept = default;
ServerCheck& ServerCheck::operator=(ServerCheck&&) noexcept = default;
ServerCheck::~ServerCheck() = default;

bool ServerCheck::apply_to(CURL* easy) {
  if (!state_->enabled) {
    return true;
  }
  state_->easy = easy;
  return curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &before_request) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_PREREQDATA, state_.get()) == CURLE_OK;
}

}  // namespace zarvo::update

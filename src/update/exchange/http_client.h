#pragma once

// The updater's HTTPS requests: the manifest and the package, with their limits and errors.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "update/update_error.h"

namespace zarvo::update {

struct HttpClientOptions {
  bool accept_invalid_certs = false;
  bool accept_invalid_hostnames = false;
  std::string extra_ca_pem;  // trusted besides the system's store (demo/test builds); empty = none
  // Refuses plain http, for the first request and for every redirect. The updater sets it unless
  // its insecure-transport switch is on.
  bool https_only = false;
};

struct HttpResponseHead {
  long status = 0;
  // Reason phrase for the status code ("Not Found"); "<unknown status code>" for an unregistered
  // code.
  std::string reason;
  // When the answer gave a numeric Content-Length.
  std::optional<std::uint64_t> content_length;
};

// Called once when the status line and headers of the final answer are in; return false to stop
// before the body.
using HeadCallback = std::function<bool(const HttpResponseHead&)>;
// Called for each chunk of the body; return false to abort the transfer.
using ChunkCallback = std::function<bool(std::span<const std::byte>)>;

// "error decoding response body" with or without " for url (...)".
enum class BodyErrorForm { kWithUrl, kWithoutUrl };

// The error for a body that could not be read, or whose reader gave up on it.
[[nodiscard]] UpdateError body_error(BodyErrorForm form, const std::string& url);

// The error for a plain http URL that the updater may not fetch.
[[nodiscard]] UpdateError insecure_transport_error(std::string_view url);

// The product token every update request carries as its User-Agent.
std::string_view user_agent();

// The registered reason phrase of an HTTP status code, or "<unknown status code>".
std::string_view reason_phrase(long status);

// GET over HTTP/1.1 with TLS verification against the system store (plus extra_ca_pem), at most
// 10 redirects, no content encoding asked for and no timeout. Proxies come from ALL_PROXY,
// HTTPS_PROXY, HTTP_PROXY and NO_PROXY (either case; HTTP_PROXY is ignored when REQUEST_METHOD is
// set, as under CGI). `accept` is the Accept header value.
//
// Errors: "builder error" when the client cannot be set up; "error sending request for url (URL)"
// when no answer arrives; "error following redirect for url (URL)" past the redirect limit or on
// a redirect that cannot be followed or, with `https_only`, leads to plain http; the
// insecure-transport error for a plain http URL with `https_only`; "error decoding response body"
// (with or without the URL, per `body_error_form`) when the body cannot be read or `on_chunk` asks
// to abort. Returning false from `on_head` is not an error: the head is returned and the body is
// left unread.
[[nodiscard]] std::expected<HttpResponseHead, UpdateError> http_get(
    const std::string& url, std::string_view accept, const HttpClientOptions& options,
    const HeadCallback& on_head, const ChunkCallback& on_chunk,
    BodyErrorForm body_error_form = BodyErrorForm::kWithUrl);

}  // namespace zarvo::update

// The updater's HTTPS client on libcurl.
//
// HTTPS only, redirects included; the peer certificate and the host name are always verified
// (against the system CA store, or only against `ca_file` when one is given, which is how tests
// trust a local server). No time-out: a release download may legitimately take long, and the
// updater reports its outcome only at the end.
#pragma once

#include <optional>
#include <string>

#include "updater/updater_http.h"

namespace vostral::updater {

class CurlHttpClient final : public HttpClient {
public:
    explicit CurlHttpClient(std::optional<std::string> ca_file = std::nullopt);

    // Safe to call from several threads at once: each call uses its own curl handle.
    ErrorOr<HttpResponse> get(const std::string& url, const HttpHeaders& headers) override;

private:
    std::optional<std::string> m_ca_file;
};

} // namespace vostral::updater

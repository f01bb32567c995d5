// The HTTP seam of the updater: the feed check and the download talk to this interface, so the
// logic above it is tested with a scripted client and the real one (libcurl) stays small.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/core_semver.h"
#include "core/core_result.h"

namespace vostral::updater {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpResponse {
    int status = 0;
    std::string reason;  // the server's reason phrase, or the standard one when it sent none
    std::string body;
};

class HttpClient {
public:
    virtual ~HttpClient() = default;
    // A GET that follows redirects. Any answer, whatever its status, is a value; only a request
    // that produced no answer (connection, TLS, protocol) is an error, with the client's text.
    virtual ErrorOr<HttpResponse> get(const std::string& url, const HttpHeaders& headers) = 0;
};

// The user-agent header names the update component and the program version it belongs to,
// e.g. "vostral-updater/1.12.2".
[[nodiscard]] std::string updater_user_agent(const core::SemVer& version);

// The registered reason phrase of a status code ("Not Found"), or "" for an unregistered code.
// HTTP/2 and HTTP/3 carry no phrase on the wire, yet the download error names one.
[[nodiscard]] std::string_view standard_reason_phrase(int status);

struct StatusLine {
    int status = 0;
    std::string reason;
};
// Reads a response's status line ("HTTP/1.1 404 Not Found\r\n", "HTTP/2 200 \r\n"); nullopt for
// any other header line. The phrase is returned without surrounding white space.
[[nodiscard]] std::optional<StatusLine> parse_status_line(std::string_view line);

} // namespace vostral::updater

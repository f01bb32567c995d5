#include "updater/updater_http_curl.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace vostral::updater {

namespace {

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

// curl_global_init is not safe to run concurrently with anything else in libcurl, and the two
// updater commands may start on different threads at the same moment.
CURLcode global_init_once()
{
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return result;
}

struct Transfer {
    std::string body;
    std::optional<StatusLine> status_line;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    transfer.body.append(data, bytes);
    return bytes;
}

// Every response of a redirect chain starts with a status line; the last one describes the
// response whose body we keep.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (auto line = parse_status_line(std::string_view(data, bytes)))
        transfer.status_line = std::move(line);
    return bytes;
}

Error curl_error(CURLcode code, const char* detail)
{
    std::string text = curl_easy_strerror(code);
    if (detail != nullptr && detail[0] != '\0') {
        std::string_view extra(detail);
        while (!extra.empty() && (extra.back() == '\n' || extra.back() == '\r'))
            extra.remove_suffix(1);
        text += ": ";
        text += extra;
    }
    return make_error(std::move(text));
}

} // namespace

CurlHttpClient::CurlHttpClient(std::optional<std::string> ca_file) : m_ca_file(std::move(ca_file)) {}

ErrorOr<HttpResponse> CurlHttpClient::get(const std::string& url, const HttpHeaders& headers)
{
    if (CURLcode code = global_init_once(); code != CURLE_OK)
        return curl_error(code, nullptr);

    EasyHandle handle(curl_easy_init());
    if (!handle)
        return make_error("could not create an HTTP request handle");
    CURL* curl = handle.get();

    HeaderList header_list;
    for (const auto& [name, value] : headers) {
        const std::string line = name + ": " + value;
        curl_slist* extended = curl_slist_append(header_list.get(), line.c_str());
        if (extended == nullptr)
            return make_error("out of memory building the request headers");
        // On success curl_slist_append returns the same head (or a new one for an empty list).
        static_cast<void>(header_list.release());
        header_list.reset(extended);
    }

    Transfer transfer;
    char error_buffer[CURL_ERROR_SIZE] = {};

    // Options that can only fail for want of memory or an unknown option; any failure among them
    // is reported like a failed request.
    CURLcode setup = CURLE_OK;
    auto set = [&](CURLoption option, auto value) {
        if (setup == CURLE_OK)
            setup = curl_easy_setopt(curl, option, value);
    };
    set(CURLOPT_ERRORBUFFER, error_buffer);
    set(CURLOPT_URL, url.c_str());
    set(CURLOPT_HTTPGET, 1L);
    set(CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075500
    set(CURLOPT_PROTOCOLS_STR, "https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
#else
    set(CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTPS));
    set(CURLOPT_REDIR_PROTOCOLS, static_cast<long>(CURLPROTO_HTTPS));
#endif
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, 10L);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (m_ca_file) {
        // Only the given bundle: the built-in certificate folder would otherwise still apply.
        set(CURLOPT_CAINFO, m_ca_file->c_str());
        set(CURLOPT_CAPATH, static_cast<char*>(nullptr));
    }
    // A proxy's CONNECT answer would otherwise reach the header callback as a status line.
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    set(CURLOPT_HTTPHEADER, header_list.get());
    set(CURLOPT_WRITEFUNCTION, &on_body);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
    set(CURLOPT_HEADERFUNCTION, &on_header);
    set(CURLOPT_HEADERDATA, static_cast<void*>(&transfer));
    if (setup != CURLE_OK)
        return curl_error(setup, error_buffer);

    if (CURLcode code = curl_easy_perform(curl); code != CURLE_OK)
        return curl_error(code, error_buffer);

    long status = 0;
    if (CURLcode code = curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status); code != CURLE_OK)
        return curl_error(code, error_buffer);

    HttpResponse response;
    response.status = static_cast<int>(status);
    if (transfer.status_line && transfer.status_line->status == response.status)
        response.reason = std::move(transfer.status_line->reason);
    if (response.reason.empty())
        response.reason = std::string(standard_reason_phrase(response.status));
    response.body = std::move(transfer.body);
    return response;
}

} // namespace vostral::updater

#include "voice/voice_frame_store.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <turbojpeg.h>

namespace vostral::voice {

bool is_valid_frame_key(std::string_view key)
{
    if (key.empty() || key.size() > 64)
        return false;
    return std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

namespace {

struct TjHandleDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};

struct TjBufferDeleter {
    void operator()(unsigned char* buffer) const { tjFree(buffer); }
};

// Nearest-neighbour reduction to the given size; screen content keeps sharp edges this way.
std::vector<std::uint8_t> scale_down(const std::uint8_t* data, int width, int height, int stride, int out_width,
                                     int out_height)
{
    std::vector<std::uint8_t> out(static_cast<std::size_t>(out_width) * static_cast<std::size_t>(out_height) * 4);
    std::vector<int> source_x(static_cast<std::size_t>(out_width));
    for (int x = 0; x < out_width; ++x)
        source_x[static_cast<std::size_t>(x)] =
            static_cast<int>(static_cast<std::int64_t>(x) * width / out_width) * 4;
    for (int y = 0; y < out_height; ++y) {
        int sy = static_cast<int>(static_cast<std::int64_t>(y) * height / out_height);
        const std::uint8_t* row = data + static_cast<std::ptrdiff_t>(sy) * stride;
        std::uint8_t* target = out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(out_width) * 4;
        for (int x = 0; x < out_width; ++x)
            std::memcpy(target + 4 * x, row + source_x[static_cast<std::size_t>(x)], 4);
    }
    return out;
}

} // namespace

ErrorOr<JpegFrame> encode_jpeg(const std::uint8_t* data, int width, int height, int stride, PixelOrder order,
                               const FrameStoreOptions& options)
{
    if (!data || width <= 0 || height <= 0 || stride < 4 * width)
        return make_error("The video frame is empty.");
    std::vector<std::uint8_t> scaled;
    int out_width = width;
    int out_height = height;
    if (options.max_width > 0 && width > options.max_width) {
        out_width = options.max_width;
        out_height = std::max(1, static_cast<int>((static_cast<std::int64_t>(height) * out_width + width / 2) / width));
        scaled = scale_down(data, width, height, stride, out_width, out_height);
        data = scaled.data();
        stride = out_width * 4;
    }
    std::unique_ptr<void, TjHandleDeleter> handle(tjInitCompress());
    if (!handle)
        return make_error("The JPEG encoder could not start.");
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    int quality = std::clamp(options.quality, 1, 100);
    int result = tjCompress2(handle.get(), data, out_width, stride, out_height,
                             order == PixelOrder::Bgra ? TJPF_BGRX : TJPF_RGBX, &buffer, &size, TJSAMP_420, quality,
                             TJFLAG_FASTDCT);
    std::unique_ptr<unsigned char, TjBufferDeleter> owned(buffer);
    if (result != 0)
        return make_error(std::string("The JPEG encoder failed: ") + tjGetErrorStr2(handle.get()));
    JpegFrame frame;
    frame.jpeg.assign(buffer, buffer + size);
    frame.width = out_width;
    frame.height = out_height;
    return frame;
}

FrameStore::FrameStore(FrameStoreOptions options) : m_options(options) {}

void FrameStore::put(std::string_view key, const std::uint8_t* data, int width, int height, int stride,
                     PixelOrder order)
{
    if (!is_valid_frame_key(key) || !data || width <= 0 || height <= 0 || stride < 4 * width)
        return;
    std::shared_ptr<Raw> raw;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_entries.find(key);
        if (found != m_entries.end())
            raw = std::move(found->second.spare);
    }
    if (!raw)
        raw = std::make_shared<Raw>();
    // The copy is made outside the lock so readers and other writers are not held up by it.
    std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
    raw->pixels.resize(row_bytes * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        std::memcpy(raw->pixels.data() + row_bytes * static_cast<std::size_t>(y),
                    data + static_cast<std::ptrdiff_t>(y) * stride, row_bytes);
    raw->width = width;
    raw->height = height;
    raw->order = order;
    std::lock_guard lock(m_mutex);
    raw->number = ++m_next_number;
    auto found = m_entries.find(key);
    if (found == m_entries.end())
        found = m_entries.emplace(std::string(key), Entry {}).first;
    std::shared_ptr<Raw> previous = std::exchange(found->second.raw, std::move(raw));
    // Readers copy the pointer only under the lock, so a count of one here means no reader
    // holds the previous frame, and none can reach it any more.
    if (previous && previous.use_count() == 1)
        found->second.spare = std::move(previous);
}

std::optional<JpegFrame> FrameStore::latest(std::string_view key)
{
    // The encoded picture if it is of the key's latest frame; `missing` tells when the key has no frame at all.
    auto cached = [&](bool& missing) -> std::shared_ptr<const JpegFrame> {
        auto found = m_entries.find(key);
        missing = found == m_entries.end() || !found->second.raw;
        if (missing || !found->second.encoded || found->second.encoded->number != found->second.raw->number)
            return nullptr;
        return found->second.encoded;
    };
    bool missing = false;
    std::shared_ptr<const JpegFrame> encoded;
    {
        std::lock_guard lock(m_mutex);
        encoded = cached(missing);
    }
    if (missing)
        return std::nullopt;
    if (encoded)
        return *encoded;

    std::lock_guard encoding(m_encode_mutex);
    // A writer reuses a frame's buffer once no reader holds it; readers therefore take and drop
    // their reference only under the lock, which orders their reading before that reuse.
    std::shared_ptr<const Raw> raw;
    {
        std::lock_guard lock(m_mutex);
        // Another reader may have encoded this frame meanwhile, or the key may be gone.
        encoded = cached(missing);
        if (missing)
            return std::nullopt;
        if (encoded)
            return *encoded;
        raw = m_entries.find(key)->second.raw;
    }
    auto result = encode_jpeg(raw->pixels.data(), raw->width, raw->height, raw->width * 4, raw->order, m_options);
    std::lock_guard lock(m_mutex);
    std::uint64_t number = raw->number;
    raw.reset();
    ++m_encodes;
    if (result.is_error())
        return std::nullopt;
    auto fresh = std::make_shared<JpegFrame>(result.release_value());
    fresh->number = number;
    auto found = m_entries.find(key);
    // Kept only while the key still exists (it may have been removed during the encoding).
    if (found != m_entries.end())
        found->second.encoded = fresh;
    return *fresh;
}

void FrameStore::remove(std::string_view key)
{
    std::lock_guard lock(m_mutex);
    auto found = m_entries.find(key);
    if (found != m_entries.end())
        m_entries.erase(found);
}

void FrameStore::clear()
{
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

std::uint64_t FrameStore::encode_count() const
{
    std::lock_guard lock(m_mutex);
    return m_encodes;
}

FrameStore& shell_frame_store()
{
    // Never destroyed: threads of the media library may still hand over a frame while the
    // process exits.
    static FrameStore* const store = std::make_unique<FrameStore>().release();
    return *store;
}

std::optional<std::string> frame_route_key(std::string_view path)
{
    if (!path.starts_with(kFrameRoutePrefix))
        return std::nullopt;
    std::string_view key = path.substr(kFrameRoutePrefix.size());
    if (!is_valid_frame_key(key))
        return std::nullopt;
    return std::string(key);
}

FrameRouteAnswer answer_frame_route(FrameStore& store, std::string_view method, std::string_view path)
{
    FrameRouteAnswer answer;
    auto key = frame_route_key(path);
    if (!key) {
        answer.status = 404;
        return answer;
    }
    if (method != "GET") {
        answer.status = 405;
        answer.headers.emplace_back("Allow", "GET");
        return answer;
    }
    answer.headers.emplace_back("Cache-Control", "no-store");
    auto frame = store.latest(*key);
    if (!frame) {
        answer.status = 204;
        return answer;
    }
    answer.status = 200;
    answer.content_type = "image/jpeg";
    answer.headers.emplace_back("X-Frame-Number", std::to_string(frame->number));
    answer.body = std::move(frame->jpeg);
    return answer;
}

} // namespace vostral::voice

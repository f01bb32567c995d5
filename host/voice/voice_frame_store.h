// The latest video frame of each screen share, for the page to fetch as JPEG pictures.
// Writers (the capture thread, the media library's threads) hand over raw pixels as often as
// they arrive; a frame is encoded only when someone asks for it and it changed since the last
// encoding, so frames nobody looks at cost a copy and nothing more.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/core_result.h"
#include "voice/voice_screen_capture.h"

namespace vostral::voice {

// The key of our own screen capture; every other key is a remote video track's sid.
inline constexpr std::string_view kLocalFrameKey = "local";

// Keys are 1 to 64 characters of [A-Za-z0-9_-].
[[nodiscard]] bool is_valid_frame_key(std::string_view key);

struct JpegFrame {
    std::vector<std::uint8_t> jpeg;
    std::uint64_t number = 0;  // rises with every frame put under any key; never reused
    int width = 0;             // of the picture (after any downscaling)
    int height = 0;
};

struct FrameStoreOptions {
    int quality = 75;        // JPEG quality 1..100
    int max_width = 1920;    // wider frames are scaled down, keeping their aspect ratio
};

// Encodes packed 32-bit pixels as a JPEG picture, scaled down to max_width when wider.
[[nodiscard]] ErrorOr<JpegFrame> encode_jpeg(const std::uint8_t* data, int width, int height, int stride,
                                             PixelOrder order, const FrameStoreOptions& options);

class FrameStore {
public:
    explicit FrameStore(FrameStoreOptions options = {});
    FrameStore(const FrameStore&) = delete;
    FrameStore& operator=(const FrameStore&) = delete;

    // Keeps a copy of the frame as the key's latest. Ignored for an invalid key or size.
    void put(std::string_view key, const std::uint8_t* data, int width, int height, int stride, PixelOrder order);
    void put_rgba(std::string_view key, const std::uint8_t* data, int width, int height, int stride)
    {
        put(key, data, width, height, stride, PixelOrder::Rgba);
    }
    void put_bgra(std::string_view key, const std::uint8_t* data, int width, int height, int stride)
    {
        put(key, data, width, height, stride, PixelOrder::Bgra);
    }
    void put(std::string_view key, const CapturedFrame& frame)
    {
        put(key, frame.data, frame.width, frame.height, frame.stride, frame.order);
    }

    // The key's latest frame as JPEG, encoded now if it changed since it was last asked for;
    // nothing when the key has no frame.
    [[nodiscard]] std::optional<JpegFrame> latest(std::string_view key);
    void remove(std::string_view key);
    void clear();

    // How many JPEG encodings ran so far.
    [[nodiscard]] std::uint64_t encode_count() const;

private:
    struct Raw {
        std::vector<std::uint8_t> pixels;  // packed: stride = 4 * width
        int width = 0;
        int height = 0;
        PixelOrder order = PixelOrder::Bgra;
        std::uint64_t number = 0;
    };
    struct Entry {
        std::shared_ptr<Raw> raw;
        std::shared_ptr<const JpegFrame> encoded;
        // The frame before the latest, when no reader held it any more: its buffer takes the
        // next frame, so a steady stream of frames does not allocate.
        std::shared_ptr<Raw> spare;
    };

    FrameStoreOptions m_options;
    mutable std::mutex m_mutex;
    std::map<std::string, Entry, std::less<>> m_entries;
    std::uint64_t m_next_number = 0;
    std::uint64_t m_encodes = 0;
    // One encoding at a time: two readers of the same new frame share one encoding.
    std::mutex m_encode_mutex;
};

// The store the shell serves to its pages; the room engine fills it.
[[nodiscard]] FrameStore& shell_frame_store();

// The local-origin route "/__voice/frames/<key>".
inline constexpr std::string_view kFrameRoutePrefix = "/__voice/frames/";

// The key a request path names, or nothing when the path is not a frame route with a valid key.
[[nodiscard]] std::optional<std::string> frame_route_key(std::string_view path);

struct FrameRouteAnswer {
    int status = 404;                 // 200, 204, 404 or 405
    std::string content_type;         // "image/jpeg" with 200
    std::vector<std::uint8_t> body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// Answers a request for a path under kVoiceRoutePrefix.
[[nodiscard]] FrameRouteAnswer answer_frame_route(FrameStore& store, std::string_view method, std::string_view path);

// Paths under "/__voice/" belong to the host, never to a packaged file: anything there that is
// not a frame route answers 404.
inline constexpr std::string_view kVoiceRoutePrefix = "/__voice/";
[[nodiscard]] inline bool is_voice_route(std::string_view path)
{
    return path.starts_with(kVoiceRoutePrefix);
}

} // namespace vostral::voice

/*
 * Checks the frame store from raw pixels to HTTP-like answers: frames of known colour are put
 * under a key, fetched as JPEG, decoded again with TurboJPEG and compared in size and colour.
 * Other tests read the frame numbers and the encoding count to show when an encoding runs and when
 * a cached picture is returned. A threaded test lets two readers ask for frames while a writer
 * replaces them. The route tests cover the mapping from path to key and the status, headers and
 * body built from the store. Apart from the shell store's identity check, the tests that need a
 * store make their own, so numbering starts at 1 in each.
 */
#include "voice/voice_frame_store.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>
#include <turbojpeg.h>

namespace vostral::voice {
namespace {

struct Colour {
    std::uint8_t r, g, b;
};

// A frame of one colour in the given byte order, with `padding` spare bytes at the end of each row.
std::vector<std::uint8_t> solid_frame(int width, int height, int padding, PixelOrder order, Colour colour)
{
    int stride = width * 4 + padding;
    // Everything starts as 0x5A and only the pixels are overwritten, so the padding keeps a value
    // of its own. Code that ignored the stride would read it as picture and shift the following
    // rows.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height), 0x5A);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = pixels.data() + y * stride + x * 4;
            p[0] = order == PixelOrder::Bgra ? colour.b : colour.r;
            p[1] = colour.g;
            p[2] = order == PixelOrder::Bgra ? colour.r : colour.b;
            p[3] = 0xFF;
        }
    }
    return pixels;
}

// The picture after decoding, packed at 3 bytes per pixel with no row padding.
struct Decoded {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// The header is read first because its size determines the buffer for the pixels. The checks are
// EXPECT, as ASSERT can only be used in functions returning void.
Decoded decode(const std::vector<std::uint8_t>& jpeg)
{
    Decoded decoded;
    tjhandle handle = tjInitDecompress();
    int subsampling = 0, colourspace = 0;
    EXPECT_EQ(tjDecompressHeader3(handle, jpeg.data(), jpeg.size(), &decoded.width, &decoded.height, &subsampling,
                                  &colourspace),
              0);
    decoded.rgb.resize(static_cast<std::size_t>(decoded.width) * static_cast<std::size_t>(decoded.height) * 3);
    // A pitch of 0 means tightly packed rows, which expect_near_colour relies on for its index.
    EXPECT_EQ(tjDecompress2(handle, jpeg.data(), jpeg.size(), decoded.rgb.data(), decoded.width, 0, decoded.height,
                            TJPF_RGB, 0),
              0);
    tjDestroy(handle);
    return decoded;
}

// JPEG is lossy, so each channel may be off by up to 8. In a 64 pixel wide picture, pixel (63,47)
// starts at byte (47 * 64 + 63) * 3 = 9213, the last three of 9216 for a height of 48.
void expect_near_colour(const Decoded& decoded, int x, int y, Colour colour)
{
    const std::uint8_t* p = decoded.rgb.data() + (static_cast<std::size_t>(y) * decoded.width + x) * 3;
    EXPECT_NEAR(p[0], colour.r, 8) << "red at " << x << "," << y;
    EXPECT_NEAR(p[1], colour.g, 8) << "green at " << x << "," << y;
    EXPECT_NEAR(p[2], colour.b, 8) << "blue at " << x << "," << y;
}

TEST(FrameStore, EncodesEitherByteOrderToTheSameColourAndSize)
{
    // Red and blue lie far apart, so a mixed-up byte order would give 30 where 200 is expected,
    // well outside the tolerance.
    Colour colour {200, 90, 30};
    for (PixelOrder order : {PixelOrder::Bgra, PixelOrder::Rgba}) {
        FrameStore store;
        auto pixels = solid_frame(64, 48, 12, order, colour);
        store.put("local", pixels.data(), 64, 48, 64 * 4 + 12, order);
        auto frame = store.latest("local");
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->width, 64);
        EXPECT_EQ(frame->height, 48);
        Decoded decoded = decode(frame->jpeg);
        EXPECT_EQ(decoded.width, 64);
        EXPECT_EQ(decoded.height, 48);
        expect_near_colour(decoded, 0, 0, colour);
        // The last pixel of the last row is where an error in the 268-byte stride would have added
        // up over 47 rows.
        expect_near_colour(decoded, 63, 47, colour);
    }
}

TEST(FrameStore, ScalesWideFramesDownToTheMaximumWidth)
{
    struct Case {
        int width, height, max_width, expect_width, expect_height;
    };
    // The height is rounded to the nearest by adding half the width: 16 rows at 3840 wide give (16
    // * 1920 + 1920) / 3840 = 8. For 5000x1 the same sum gives 0 and is raised to 1, since a
    // picture needs at least one row. Frames no wider than the limit keep their size.
    const Case cases[] = {
        {3840, 16, 1920, 1920, 8},
        {2560, 1440, 1920, 1920, 1080},
        {1920, 1080, 1920, 1920, 1080},
        {1280, 900, 1920, 1280, 900},
        {5000, 1, 1920, 1920, 1},
        {400, 300, 0, 400, 300},  // 0: no limit
    };
    for (const Case& c : cases) {
        FrameStore store(FrameStoreOptions {75, c.max_width});
        auto pixels = solid_frame(c.width, c.height, 0, PixelOrder::Bgra, {10, 200, 120});
        store.put_bgra("k", pixels.data(), c.width, c.height, c.width * 4);
        auto frame = store.latest("k");
        ASSERT_TRUE(frame) << c.width;
        Decoded decoded = decode(frame->jpeg);
        EXPECT_EQ(decoded.width, c.expect_width) << c.width << "x" << c.height;
        EXPECT_EQ(decoded.height, c.expect_height) << c.width << "x" << c.height;
        expect_near_colour(decoded, decoded.width / 2, decoded.height / 2, {10, 200, 120});
    }
}

TEST(FrameStore, ScalingKeepsWhereThingsAre)
{
    // Left half red, right half blue, 3840 wide: after scaling to 1920 the halves stay halves.
    const int width = 3840, height = 64;
    auto pixels = solid_frame(width, height, 0, PixelOrder::Rgba, {255, 0, 0});
    for (int y = 0; y < height; ++y)
        for (int x = width / 2; x < width; ++x) {
            // Green is 0 in both colours, so only red and blue need changing.
            std::uint8_t* p = pixels.data() + (y * width + x) * 4;
            p[0] = 0;
            p[2] = 255;
        }
    FrameStore store;
    store.put_rgba("k", pixels.data(), width, height, width * 4);
    Decoded decoded = decode(store.latest("k")->jpeg);
    ASSERT_EQ(decoded.width, 1920);
    // Output columns 400 and 1500 come from source columns 800 and 3000. Both are far from the
    // colour edge, at output column 960, where JPEG compression blurs the two colours.
    expect_near_colour(decoded, 400, 16, {255, 0, 0});
    expect_near_colour(decoded, 1500, 16, {0, 0, 255});
}

TEST(FrameStore, NumbersRiseAcrossKeysAndEncodesOnlyWhatIsAskedForOnce)
{
    FrameStore store;
    auto pixels = solid_frame(8, 8, 0, PixelOrder::Bgra, {1, 2, 3});
    store.put_bgra("a", pixels.data(), 8, 8, 32);
    store.put_bgra("b", pixels.data(), 8, 8, 32);
    // The counter is shared by all keys: "a" took 1, "b" 2, and this put gives "a" 3, replacing
    // its first frame.
    store.put_bgra("a", pixels.data(), 8, 8, 32);
    EXPECT_EQ(store.encode_count(), 0u) << "putting never encodes";

    auto a = store.latest("a");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->number, 3u);
    EXPECT_EQ(store.encode_count(), 1u);
    auto again = store.latest("a");
    EXPECT_EQ(again->number, 3u);
    EXPECT_EQ(again->jpeg, a->jpeg);
    EXPECT_EQ(store.encode_count(), 1u) << "an unchanged frame is not encoded again";

    // The newer frame of "a" neither changes the number of "b" nor counts as its encoding; "b" is
    // encoded here for the first time.
    EXPECT_EQ(store.latest("b")->number, 2u);
    EXPECT_EQ(store.encode_count(), 2u);

    // A new put makes the cached picture stale even though the pixels are identical, because the
    // numbers are compared and not the content.
    store.put_bgra("a", pixels.data(), 8, 8, 32);
    EXPECT_EQ(store.encode_count(), 2u);
    EXPECT_EQ(store.latest("a")->number, 4u);
    EXPECT_EQ(store.encode_count(), 3u);
}

TEST(FrameStore, EveryFrameInASteadyStreamShowsItsOwnPixels)
{
    // Writers reuse the buffer of an earlier frame; sizes change on the way.
    struct Step {
        int width, height;
        Colour colour;
    };
    // From the third put on, a key writes into the buffer of its frame before last. The 8x8 step
    // shrinks a 16x16 buffer from 1024 to 256 bytes, and the first 24x24 step grows a 1024-byte
    // one to 2304, so both directions of resizing are covered.
    const Step steps[] = {
        {16, 16, {250, 0, 0}}, {16, 16, {0, 250, 0}}, {32, 8, {0, 0, 250}},
        {8, 8, {250, 250, 0}}, {24, 24, {0, 250, 250}}, {24, 24, {250, 0, 250}},
    };
    FrameStore store;
    for (const Step& step : steps) {
        auto pixels = solid_frame(step.width, step.height, 4, PixelOrder::Rgba, step.colour);
        store.put_rgba("local", pixels.data(), step.width, step.height, step.width * 4 + 4);
        store.put_rgba("other", pixels.data(), step.width, step.height, step.width * 4 + 4);
        Decoded decoded = decode(store.latest("local")->jpeg);
        ASSERT_EQ(decoded.width, step.width);
        ASSERT_EQ(decoded.height, step.height);
        // The last pixel would show leftovers of an earlier frame if the size or the row length
        // were not updated with the buffer.
        expect_near_colour(decoded, step.width - 1, step.height - 1, step.colour);
    }
}

TEST(FrameStore, RemoveAndClearForgetFramesButNeverReuseNumbers)
{
    FrameStore store;
    auto pixels = solid_frame(4, 4, 0, PixelOrder::Bgra, {1, 2, 3});
    EXPECT_FALSE(store.latest("local"));
    store.put_bgra("local", pixels.data(), 4, 4, 16);
    store.put_bgra("TR_x", pixels.data(), 4, 4, 16);
    store.remove("local");
    EXPECT_FALSE(store.latest("local"));
    EXPECT_TRUE(store.latest("TR_x"));
    // Removing a key that was never put does nothing.
    store.remove("missing");
    store.clear();
    EXPECT_FALSE(store.latest("TR_x"));
    store.put_bgra("local", pixels.data(), 4, 4, 16);
    // The two earlier puts took 1 and 2. Clearing drops the entries but not the counter, so a page
    // comparing numbers cannot mistake this frame for an old one.
    EXPECT_EQ(store.latest("local")->number, 3u);
}

TEST(FrameStore, RefusesInvalidKeysAndFrames)
{
    FrameStore store;
    auto pixels = solid_frame(4, 4, 0, PixelOrder::Bgra, {1, 2, 3});
    // The first two puts fail on the key, the rest on the frame: no data, no width, and a stride
    // below 4 * 4 = 16.
    store.put_bgra("", pixels.data(), 4, 4, 16);
    store.put_bgra("../etc", pixels.data(), 4, 4, 16);
    store.put_bgra("ok", nullptr, 4, 4, 16);
    store.put_bgra("ok", pixels.data(), 0, 4, 16);
    store.put_bgra("ok", pixels.data(), 4, 4, 15);  // stride shorter than a row
    EXPECT_FALSE(store.latest(""));
    EXPECT_FALSE(store.latest("../etc"));
    // "ok" is a valid key, so finding nothing here shows that the frames themselves were refused.
    EXPECT_FALSE(store.latest("ok"));
}

TEST(FrameStore, FrameKeyRules)
{
    // 64 characters is the longest key allowed. The last case passes its length because a plain
    // literal would end at the NUL and be tested as the valid key "a".
    const std::pair<std::string, bool> cases[] = {
        {"local", true},
        {"TR_VCabc123-x", true},
        {std::string(64, 'a'), true},
        {std::string(65, 'a'), false},
        {"", false},
        {"a.b", false},
        {"a/b", false},
        {"..", false},
        {"%41", false},
        {"a b", false},
        {"ä", false},
        {std::string("a\0b", 3), false},
    };
    for (const auto& [key, valid] : cases)
        EXPECT_EQ(is_valid_frame_key(key), valid) << key;
}

TEST(FrameStore, ReadersSeeRisingNumbersWhileAWriterPuts)
{
    FrameStore store;
    auto pixels = solid_frame(32, 16, 0, PixelOrder::Bgra, {1, 2, 3});
    std::atomic<bool> done = false;
    std::thread writer([&] {
        for (int i = 0; i < 300; ++i)
            store.put_bgra("local", pixels.data(), 32, 16, 128);
        // Set after the last put, so the readers keep asking during the whole run of the writer.
        done = true;
    });
    auto read = [&] {
        std::uint64_t last = 0;
        while (!done) {
            // Empty until the first put has finished, which is no error.
            if (auto frame = store.latest("local")) {
                // Equal is allowed, since a reader may ask twice between two puts; a smaller
                // number would mean an older frame came back after a newer one.
                EXPECT_GE(frame->number, last);
                EXPECT_FALSE(frame->jpeg.empty());
                last = frame->number;
            }
        }
    };
    std::thread reader_one(read);
    std::thread reader_two(read);
    writer.join();
    reader_one.join();
    reader_two.join();
    // A reader may stop before it sees the last frame, so the final number is checked after the
    // threads have ended.
    EXPECT_EQ(store.latest("local")->number, 300u);
}

TEST(FrameRoute, KeyFromPath)
{
    // The path is compared as plain text: no percent-decoding, no cutting off of a query, no
    // resolving of "..". Whatever follows the exact, case-sensitive prefix must be a valid key as
    // a whole, so a further slash or a "?" refuses the path.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"/__voice/frames/local", "local"},
        {"/__voice/frames/TR_VCabc-1", "TR_VCabc-1"},
        {"/__voice/frames/" + std::string(64, 'z'), std::string(64, 'z')},
        {"/__voice/frames/" + std::string(65, 'z'), std::nullopt},
        {"/__voice/frames/", std::nullopt},
        {"/__voice/frames", std::nullopt},
        {"/__voice/frameslocal", std::nullopt},
        {"/__voice/frames/../index.html", std::nullopt},
        {"/__voice/frames/a/b", std::nullopt},
        {"/__voice/frames/%6Cocal", std::nullopt},
        {"/__voice/frames/local?n=1", std::nullopt},
        {"/__voice/frames/local/", std::nullopt},
        {"//__voice/frames/local", std::nullopt},
        {"/__VOICE/frames/local", std::nullopt},
        {"/index.html", std::nullopt},
    };
    for (const auto& [path, key] : cases)
        EXPECT_EQ(frame_route_key(path), key) << path;
}

// Names are compared exactly, including case. Nothing is returned for an absent header, which
// keeps it apart from one with an empty value.
std::optional<std::string> header(const FrameRouteAnswer& answer, std::string_view name)
{
    for (const auto& [key, value] : answer.headers)
        if (key == name)
            return value;
    return std::nullopt;
}

TEST(FrameRoute, Answers)
{
    FrameStore store;
    auto pixels = solid_frame(16, 16, 0, PixelOrder::Bgra, {9, 9, 9});
    store.put_bgra("TR_b", pixels.data(), 16, 16, 64);
    store.put_bgra("local", pixels.data(), 16, 16, 64);

    struct Case {
        std::string method, path;
        int status;
    };
    // The path is judged before the method, and the method before the store. A valid key without a
    // frame is 204 and not 404, so a page can keep asking until the first frame arrives; HEAD is
    // refused like POST.
    const Case cases[] = {
        {"GET", "/__voice/frames/local", 200},
        {"GET", "/__voice/frames/TR_b", 200},
        {"GET", "/__voice/frames/TR_none", 204},
        {"GET", "/__voice/frames/bad.key", 404},
        {"GET", "/__voice/other", 404},
        {"POST", "/__voice/frames/local", 405},
        {"HEAD", "/__voice/frames/local", 405},
    };
    for (const Case& c : cases) {
        FrameRouteAnswer answer = answer_frame_route(store, c.method, c.path);
        EXPECT_EQ(answer.status, c.status) << c.method << " " << c.path;
        if (c.status == 200) {
            EXPECT_EQ(answer.content_type, "image/jpeg");
            ASSERT_GE(answer.body.size(), 2u);
            // A JPEG file starts with the bytes FF D8.
            EXPECT_EQ(answer.body[0], 0xFF);
            EXPECT_EQ(answer.body[1], 0xD8);
            EXPECT_EQ(header(answer, "Cache-Control"), "no-store");
        } else {
            EXPECT_TRUE(answer.body.empty());
            EXPECT_FALSE(header(answer, "X-Frame-Number"));
        }
        if (c.status == 204) {
            // The empty answer must not be cached either, or a page could go on seeing it after a
            // frame has arrived.
            EXPECT_EQ(header(answer, "Cache-Control"), "no-store");
        }
    }
    // The numbers follow the order of the puts above, "TR_b" first, and asking for frames does not
    // change them.
    EXPECT_EQ(header(answer_frame_route(store, "GET", "/__voice/frames/TR_b"), "X-Frame-Number"), "1");
    EXPECT_EQ(header(answer_frame_route(store, "GET", "/__voice/frames/local"), "X-Frame-Number"), "2");
}

TEST(FrameRoute, ShellStoreIsOneInstance)
{
    // Whoever fills the store and whoever serves it must reach the same object, so repeated calls
    // have to return one address.
    EXPECT_EQ(&shell_frame_store(), &shell_frame_store());
}

} // namespace
} // namespace vostral::voice

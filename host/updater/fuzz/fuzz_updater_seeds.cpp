// Writes the starting corpus of the updater fuzzers: feed answers of every shape the reader
// knows, and minisign texts (with and without their Base64 wrapper) that verify under the
// minisign fuzzer's fixed key, plus a few near misses.
//
//   vostral_fuzz_updater_seeds OUT_DIR   ->   OUT_DIR/{release,minisign}/seed-NNN
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/core_base64.h"
#include "fuzz_minisign_key.h"

namespace fs = std::filesystem;
using namespace vostral::updater;

namespace {

// One output directory with its own counter, so numbering starts at seed-000 in each. The
// constructor creates missing parent directories too, and a second run overwrites files of the
// same number.
class CorpusDir {
public:
    CorpusDir(const fs::path& dir) : m_dir(dir) { fs::create_directories(m_dir); }
    void add(const std::string& bytes)
    {
        char name[32];
        // Three digits is a minimum width: the first file is seed-000, and a thousandth would be
        // seed-999 with seed-1000 after it, which still fits the buffer.
        std::snprintf(name, sizeof name, "seed-%03d", m_count++);
        std::ofstream out(m_dir / name, std::ios::binary);
        // Written by length and in binary mode, so the file holds exactly the given bytes, with no
        // newline added at the end.
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

private:
    fs::path m_dir;
    int m_count = 0;
};

// Wraps a whole text, whereas fuzz::b64 encodes a byte vector. The using directive above does not
// reach into the nested fuzz namespace, so a plain b64 call means this one.
std::string b64(const std::string& text)
{
    return vostral::core::encode_base64(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

} // namespace

int main(int argc, char** argv)
{
    // Tested before any directory is created, so a wrong call leaves nothing behind.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[1];

    CorpusDir release(out / "release");
    // Full releases come first, then bodies with a missing field, a wrong type or an unfinished
    // object. The last three are a bare version, an address with placeholders and a date: the
    // release fuzzer also passes its whole input to the version reader, the substitution and the
    // date check, and these give each a start. The strings travel as const char*, so a body cannot
    // contain a NUL byte.
    for (const char* body : {
             R"({"version":"1.13.0","notes":"Fixes","pub_date":"2026-01-02T03:04:05Z","platforms":{)"
             R"("linux-x86_64-deb":{"url":"https://dl.example.org/v.deb","signature":"c2ln"},)"
             R"("linux-x86_64":{"url":"https://dl.example.org/v.zip","signature":"c2ln"}}})",
             R"({"version":"2.0.0-rc.1+build.7","url":"https://dl.example.org/v","signature":"c2ln"})",
             R"({"version":"1.12.2","pub_date":"2026-01-02T03:04:05.123+02:00",)"
             R"("url":"https://[::1]:8443/v?x=1","signature":"s"})",
             R"({"version":"1.13.0","platforms":{"windows-x86_64":{"url":"https://dl.example.org/v.exe",)"
             R"("signature":"s"},"linux-x86_64":{"url":"https://dl.example.org/v"}}})",
             R"({"version":"1.13.0","platforms":null,"notes":null,"url":"https://e.org/v","signature":"s"})",
             R"({"version":"1.13.0","signature":"s"})",
             R"({"version":"1.13.0","url":"https://e.org/v"})",
             R"({"version":"v1.13.0","url":"https://e.org/v","signature":"s"})",
             R"({"version":"1.13.0","pub_date":"2026-02-30T00:00:00Z","url":"https://e.org/v","signature":"s"})",
             R"({"version":1,"platforms":[]})",
             R"([{"version":"1.0.0"}])",
             "{\"version\":\"1.0.0\",\"notes\":\"\\u00e9\\ud83d\\ude00\"",
             "1.12.2-alpha.1+001",
             "https://updates.example.org/{{target}}/%7B%7Barch%7D%7D/{{current_version}}?k=%7b%7bbundle_type%7d%7d",
             "2016-12-31T23:59:60Z",
         })
        release.add(body);

    // The same derivation the fuzzer uses for its fixed key, which is what makes the signatures
    // below verify there.
    const fuzz::KeyPair pair = fuzz::key_pair();
    CorpusDir minisign(out / "minisign");
    const std::string key = fuzz::public_key_text(pair);
    minisign.add(key);
    minisign.add(b64(key));
    // Two signature kinds, two comments and three spellings give 12 files. With the two key files
    // before and the one after, the directory holds seed-000 to seed-014.
    for (bool prehashed : {true, false}) {
        // With the empty comment the line ends right after "trusted comment: ", and the global
        // signature covers just the 64 signature bytes.
        for (const char* comment : {"timestamp:1767322800\tfile:vostral.deb\thashed", ""}) {
            const std::string text = fuzz::signature_text(pair, fuzz::kPayload, prehashed, comment);
            minisign.add(text);
            minisign.add(b64(text));
            // The wrapper reader takes padded and unpadded input, so both are seeded. A text whose
            // length is a multiple of three has no padding, and this seed then equals the one
            // before it.
            std::string unpadded = b64(text);
            while (!unpadded.empty() && unpadded.back() == '=')
                unpadded.pop_back();
            minisign.add(unpadded);
        }
    }
    // Signed over other data, so reading succeeds and verifying fails.
    minisign.add(fuzz::signature_text(pair, "other data", true, "c"));
    return 0;
}

// Build-time tool: packs a directory (the web client's production build, or a test fixture tree)
// into a generated C++ source holding a perfect-hash table of brotli-compressed files.
//
//   vostral_asset_packer --input DIR --output PREFIX --function NAMESPACE::NAME --symbol SYMBOL
//
// writes PREFIX.cpp (the table and the accessor NAMESPACE::NAME()) and PREFIX.bin (the
// compressed bodies, which PREFIX.cpp embeds with the assembler's .incbin). The output only
// depends on the directory's contents, so rebuilding an unchanged tree gives identical files.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <brotli/encode.h>

#include "assets/assets_phf.h"
#include "assets/assets_siphash.h"
#include "core/core_result.h"

namespace fs = std::filesystem;

namespace {

using vostral::ErrorOr;
using vostral::make_error;

struct Options {
    fs::path input;
    fs::path output_prefix;
    std::string function;  // qualified, e.g. "vostral::assets::web_client_table_data"
    std::string symbol;    // names the embedded blob, e.g. "web_client"
};

struct InputFile {
    std::string key;  // "/" + path relative to the input, "/" separated
    std::size_t body = 0;
};

struct Body {
    std::string raw;
    std::string compressed;
    std::uint32_t offset = 0;
};

bool is_identifier(std::string_view text)
{
    if (text.empty() || (text[0] >= '0' && text[0] <= '9'))
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

ErrorOr<Options> parse_options(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string_view flag = argv[i];
        if (i + 1 >= argc)
            return make_error("missing value after " + std::string(flag));
        std::string value = argv[++i];
        if (flag == "--input")
            options.input = value;
        else if (flag == "--output")
            options.output_prefix = value;
        else if (flag == "--function")
            options.function = value;
        else if (flag == "--symbol")
            options.symbol = value;
        else
            return make_error("unknown option " + std::string(flag));
    }
    if (options.input.empty() || options.output_prefix.empty() || options.function.empty() || options.symbol.empty())
        return make_error("usage: vostral_asset_packer --input DIR --output PREFIX --function NAMESPACE::NAME --symbol SYMBOL");
    if (!is_identifier(options.symbol))
        return make_error("--symbol must be a C identifier: " + options.symbol);
    std::string_view rest = options.function;
    if (rest.starts_with("::"))
        rest.remove_prefix(2);
    while (true) {
        auto separator = rest.find("::");
        if (!is_identifier(rest.substr(0, separator)))
            return make_error("--function must be a qualified C++ name: " + options.function);
        if (separator == std::string_view::npos)
            break;
        rest.remove_prefix(separator + 2);
    }
    return options;
}

ErrorOr<std::string> read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return make_error("cannot open " + path.string());
    std::string contents{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad())
        return make_error("cannot read " + path.string());
    return contents;
}

// Every regular file below the input, sorted by key so the output does not depend on the order
// the file system lists directories in.
ErrorOr<std::vector<std::pair<std::string, fs::path>>> collect_files(const fs::path& input)
{
    std::error_code error;
    if (!fs::is_directory(input, error))
        return make_error("not a directory: " + input.string());
    std::vector<std::pair<std::string, fs::path>> files;
    fs::recursive_directory_iterator it(input, error);
    if (error)
        return make_error("cannot list " + input.string() + ": " + error.message());
    for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
        if (error)
            return make_error("cannot list " + input.string() + ": " + error.message());
        if (!it->is_regular_file(error))
            continue;
        const fs::path relative = it->path().lexically_relative(input);
        files.emplace_back("/" + relative.generic_string(), it->path());
    }
    if (error)
        return make_error("cannot list " + input.string() + ": " + error.message());
    std::sort(files.begin(), files.end());
    return files;
}

ErrorOr<std::string> compress(const std::string& raw)
{
    std::size_t size = BrotliEncoderMaxCompressedSize(raw.size());
    if (size == 0)
        return make_error("file too large to compress");
    std::string out(size, '\0');
    const int ok = BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_MAX_WINDOW_BITS, BROTLI_MODE_GENERIC, raw.size(),
        reinterpret_cast<const std::uint8_t*>(raw.data()), &size, reinterpret_cast<std::uint8_t*>(out.data()));
    if (!ok)
        return make_error("brotli compression failed");
    out.resize(size);
    return out;
}

// Quality 11 is slow, and a build packs every file of the web client: spread the bodies over
// the cores. Each body's result depends on its bytes only, so threading keeps the output fixed.
ErrorOr<void> compress_all(std::vector<Body>& bodies)
{
    const std::size_t workers = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 16);
    std::atomic<std::size_t> next{0};
    std::vector<std::string> failures(bodies.size());
    auto work = [&] {
        for (std::size_t i = next++; i < bodies.size(); i = next++) {
            auto compressed = compress(bodies[i].raw);
            if (compressed.is_error())
                failures[i] = compressed.error().text;
            else
                bodies[i].compressed = compressed.release_value();
        }
    };
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < std::min(workers, bodies.size()); ++i)
        threads.emplace_back(work);
    work();
    for (auto& thread : threads)
        thread.join();
    for (const auto& failure : failures) {
        if (!failure.empty())
            return make_error(failure);
    }
    return {};
}

// A key as a C++ string literal. Everything outside a plain set is written as a three-digit
// octal escape, which cannot run on into the next character the way a hex escape can.
std::string cpp_literal(std::string_view bytes)
{
    static constexpr std::string_view plain = "/._-~+@=,:;!$&'()*[]{}# ";
    std::string out = "\"";
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
            || plain.find(c) != std::string_view::npos) {
            out += c;
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\%03o", byte);
            out += escape;
        }
    }
    out += '"';
    return out;
}

// A path inside a double-quoted assembler string.
std::string asm_string(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

ErrorOr<void> write_file(const fs::path& path, std::string_view contents)
{
    // Written beside the target and renamed over it, so an interrupted run never leaves a
    // truncated output that looks up to date.
    fs::path temporary = path;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return make_error("cannot create " + temporary.string());
        out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
        out.close();
        if (!out)
            return make_error("cannot write " + temporary.string());
    }
    std::error_code error;
    fs::rename(temporary, path, error);
    if (error)
        return make_error("cannot replace " + path.string() + ": " + error.message());
    return {};
}

std::string generate_source(const Options& options, const fs::path& blob_path, const std::vector<InputFile>& files,
    const std::vector<Body>& bodies, const vostral::assets::PerfectHash& hash, std::size_t blob_size)
{
    const std::string blob = "vostral_packed_" + options.symbol + "_blob";
    std::ostringstream asm_text;
    asm_text << ".pushsection .rodata\n"
             << ".balign 16\n"
             << ".globl " << blob << "\n"
             << ".type " << blob << ", %object\n"
             << blob << ":\n"
             << ".incbin " << asm_string(blob_path.string()) << "\n"
             << blob << "_end:\n"
             << ".size " << blob << ", " << blob << "_end - " << blob << "\n"
             << ".balign 8\n"
             << ".globl " << blob << "_size\n"
             << ".type " << blob << "_size, %object\n"
             << blob << "_size:\n"
             << ".quad " << blob << "_end - " << blob << "\n"
             << ".size " << blob << "_size, 8\n"
             << ".popsection\n";

    std::ostringstream out;
    out << "// Generated by vostral_asset_packer; do not edit. " << files.size() << " files, " << bodies.size()
        << " distinct bodies.\n"
        << "#include <cstddef>\n#include <cstdint>\n#include <string_view>\n\n"
        << "#include \"assets/assets_table.h\"\n\n"
        << "// The compressed bodies come in through the assembler: .incbin of a few megabytes is\n"
        << "// instant, an array initialiser of the same size is not.\n"
        << "__asm__(\n";
    std::istringstream lines(asm_text.str());
    for (std::string line; std::getline(lines, line);)
        out << "    " << cpp_literal(line + "\n") << "\n";
    out << ");\n\n"
        << "extern \"C\" const std::uint8_t " << blob << "[];\n\n"
        << "namespace {\n\n"
        << "using namespace std::string_view_literals;\n\n";

    std::vector<const InputFile*> by_slot(files.size(), nullptr);
    for (std::size_t i = 0; i < files.size(); ++i)
        by_slot[hash.slots[i]] = &files[i];
    if (files.empty()) {
        out << "constexpr const vostral::assets::PackedEntry* kEntries = nullptr;\n\n";
    } else {
        out << "constexpr vostral::assets::PackedEntry kEntries[] = {\n";
        for (const InputFile* file : by_slot) {
            const Body& body = bodies[file->body];
            out << "    {" << cpp_literal(file->key) << "sv, " << body.offset << "u, " << body.compressed.size()
                << "u, " << body.raw.size() << "u},\n";
        }
        out << "};\n\n";
    }
    out << "constexpr std::uint32_t kDisplacements[] = {";
    for (std::size_t i = 0; i < hash.displacements.size(); ++i)
        out << (i % 16 == 0 ? "\n    " : " ") << hash.displacements[i] << "u,";
    out << "\n};\n\n";

    char hash_key[32];
    std::snprintf(hash_key, sizeof hash_key, "0x%016llxULL", static_cast<unsigned long long>(hash.hash_key));
    out << "constexpr vostral::assets::PackedTableData kTable{\n"
        << "    kEntries,\n"
        << "    " << files.size() << "u,\n"
        << "    kDisplacements,\n"
        << "    " << hash.displacements.size() / 2 << "u,\n"
        << "    " << blob << ",\n"
        << "    " << blob_size << "u,\n"
        << "    " << hash_key << ",\n"
        << "};\n\n"
        << "} // namespace\n\n";

    std::string_view qualified = options.function;
    if (qualified.starts_with("::"))
        qualified.remove_prefix(2);
    const auto last = qualified.rfind("::");
    if (last == std::string_view::npos) {
        out << "const vostral::assets::PackedTableData& " << qualified << "()\n{\n    return kTable;\n}\n";
    } else {
        out << "namespace " << qualified.substr(0, last) << " {\n\n"
            << "const vostral::assets::PackedTableData& " << qualified.substr(last + 2)
            << "()\n{\n    return kTable;\n}\n\n"
            << "} // namespace " << qualified.substr(0, last) << "\n";
    }
    return out.str();
}

ErrorOr<void> run(const Options& options)
{
    auto listing = TRY(collect_files(options.input));

    std::vector<InputFile> files;
    std::vector<Body> bodies;
    std::map<std::string, std::size_t> body_by_content;
    for (auto& [key, path] : listing) {
        std::string contents = TRY(read_file(path));
        auto [it, inserted] = body_by_content.try_emplace(contents, bodies.size());
        if (inserted)
            bodies.push_back(Body{std::move(contents), {}, 0});
        files.push_back(InputFile{key, it->second});
    }

    TRY(compress_all(bodies));

    std::string blob;
    for (auto& body : bodies) {
        if (blob.size() + body.compressed.size() > UINT32_MAX || body.raw.size() > UINT32_MAX)
            return make_error("the packed files exceed the table's 32-bit offsets");
        body.offset = static_cast<std::uint32_t>(blob.size());
        blob += body.compressed;
    }

    std::vector<std::string> keys;
    keys.reserve(files.size());
    for (const auto& file : files)
        keys.push_back(file.key);
    auto hash = vostral::assets::build_perfect_hash(keys);
    if (!hash)
        return make_error("no perfect hash found for " + std::to_string(keys.size()) + " keys");

    fs::path blob_path = options.output_prefix;
    blob_path += ".bin";
    fs::path source_path = options.output_prefix;
    source_path += ".cpp";
    std::error_code error;
    if (options.output_prefix.has_parent_path())
        fs::create_directories(options.output_prefix.parent_path(), error);
    const fs::path absolute_blob = fs::absolute(blob_path, error);
    if (error)
        return make_error("cannot resolve " + blob_path.string() + ": " + error.message());

    TRY(write_file(blob_path, blob));
    TRY(write_file(source_path, generate_source(options, absolute_blob, files, bodies, *hash, blob.size())));

    std::size_t raw_total = 0;
    for (const auto& body : bodies)
        raw_total += body.raw.size();
    std::printf("packed %zu files (%zu distinct, %zu bytes) into %zu bytes: %s\n", files.size(), bodies.size(),
        raw_total, blob.size(), source_path.string().c_str());
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    auto options = parse_options(argc, argv);
    if (options.is_error()) {
        std::fprintf(stderr, "vostral_asset_packer: %s\n", options.error().text.c_str());
        return 2;
    }
    auto result = run(options.value());
    if (result.is_error()) {
        std::fprintf(stderr, "vostral_asset_packer: %s\n", result.error().text.c_str());
        return 1;
    }
    return 0;
}

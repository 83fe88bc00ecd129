// The build goes into the page as a raw DEFLATE stream in base64 text, in a script element of
// its own type, which the browser keeps as data; the page's script reads it from there at start
// (its loader inflates it as it does the page's own parts). A document whose element lacks the
// packing attribute carries the build uncompressed, as earlier docpacks wrote it.
// Its text goes into the page's <noscript> too, for a browser that runs no scripts.
#include "html_document.h"

#include <zlib.h>

#include <algorithm>
#include <string_view>

#include "file_io.h"
#include "image/image.h"
#include "image/reader_text.h"

namespace docpack {

extern const unsigned char kWebPage[];
extern const size_t kWebPageBytes;

namespace {

constexpr std::string_view kBuildMarker = "<!--docview-build-->";
// Where the document's text goes, inside the page's <noscript>, for a browser without scripts.
constexpr std::string_view kTextMarker = "<!--docview-text-->";
constexpr std::string_view kElementStart =
    "<script type=\"application/x-docview-build\" id=\"docview-build\" data-name=\"";
constexpr std::string_view kElementEnd = "</script>";
constexpr std::string_view kPacked = "data-packing=\"deflate\"";
constexpr int kRawDeflateWindowBits = -15;  // no zlib or gzip frame: the page reads the stream
constexpr int kDeflateMemLevel = 9;
constexpr std::string_view kTitleStart = "<title>";
constexpr std::string_view kTitleEnd = "</title>";
constexpr std::string_view kBase64Digits =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kBase64LineChars = 76;

std::string base64(std::span<const uint8_t> bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        size_t taken = std::min<size_t>(3, bytes.size() - i);
        uint32_t group = 0;
        for (size_t k = 0; k < 3; ++k) group = group << 8 | (k < taken ? bytes[i + k] : 0u);
        for (size_t k = 0; k < 4; ++k)
            out += k <= taken ? kBase64Digits[group >> (18 - 6 * k) & 0x3F] : '=';
        if ((i / 3 + 1) % (kBase64LineChars / 4) == 0) out += '\n';
    }
    return out;
}

// Nothing when `text` is not base64 (white space aside).
std::optional<std::vector<uint8_t>> unbase64(std::string_view text) {
    std::vector<uint8_t> out;
    uint32_t group = 0;
    int bits = 0;
    size_t padding = 0;
    for (char c : text) {
        if (c == '\n' || c == '\r' || c == ' ' || c == '\t') continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        size_t digit = kBase64Digits.find(c);
        if (digit == std::string_view::npos || padding > 0) return std::nullopt;
        group = (group << 6 | static_cast<uint32_t>(digit)) & 0xFFFFFF;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>(group >> bits));
        }
    }
    if (padding > 2) return std::nullopt;
    return out;
}

std::vector<uint8_t> deflated(std::span<const uint8_t> bytes) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, kRawDeflateWindowBits,
                     kDeflateMemLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw Failure("cannot compress the build (zlib)");
    }
    std::vector<uint8_t> out(deflateBound(&stream, bytes.size()));
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    int done = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (done != Z_STREAM_END) throw Failure("cannot compress the build (zlib)");
    return out;
}

// Nothing when `bytes` is no whole DEFLATE stream of at most a build's largest size.
std::optional<std::vector<uint8_t>> inflated(const std::vector<uint8_t>& bytes) {
    z_stream stream{};
    if (inflateInit2(&stream, kRawDeflateWindowBits) != Z_OK) return std::nullopt;
    std::vector<uint8_t> out(docview::kMaxBuildFileBytes + 1);
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    int done = inflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    inflateEnd(&stream);
    if (done != Z_STREAM_END || stream.avail_in != 0) return std::nullopt;
    return out;
}

// Text as an HTML attribute value or element text.
std::string attribute_text(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '"')
            out += "&quot;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";  // the element's first '>' ends its start tag for docpack's reader
        else
            out += c;
    }
    return out;
}

}  // namespace

std::vector<uint8_t> make_html_document(std::span<const uint8_t> build, const std::string& name,
                                        const std::string& title) {
    std::string_view page(reinterpret_cast<const char*>(kWebPage), kWebPageBytes);
    size_t marker = page.find(kBuildMarker);
    if (marker == std::string_view::npos) {
        throw Failure(
            "this docpack was built without the web viewer (configure with -DDOCVIEW_WEB=ON)");
    }
    std::string element = std::string(kElementStart) + attribute_text(name) + "\" " +
                          std::string(kPacked) + ">\n" + base64(deflated(build)) + "\n" +
                          std::string(kElementEnd);
    std::string html = std::string(page.substr(0, marker)) + element +
                       std::string(page.substr(marker + kBuildMarker.size()));
    // The page's own title, in its head before the build, gives way to the document's.
    size_t title_start = html.find(kTitleStart);
    size_t title_end = html.find(kTitleEnd);
    if (title_start < marker && title_end < marker && title_start < title_end) {
        title_start += kTitleStart.size();
        html.replace(title_start, title_end - title_start, attribute_text(title));
    }
    size_t text_marker = html.find(kTextMarker);
    auto opened = docview::open_build({build.begin(), build.end()}, name);
    if (text_marker != std::string::npos && opened) {
        html.replace(text_marker, kTextMarker.size(),
                     "<pre>" + attribute_text(docview::reader_text(opened->document)) + "</pre>");
    }
    return {html.begin(), html.end()};
}

std::optional<std::vector<uint8_t>> build_in_html_document(const std::vector<uint8_t>& file,
                                                           const std::string& path) {
    std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
    size_t start = text.find(kElementStart);
    if (start == std::string_view::npos) return std::nullopt;
    size_t data = text.find('>', start + kElementStart.size());
    size_t end = data == std::string_view::npos ? data : text.find(kElementEnd, data);
    std::optional<std::vector<uint8_t>> build;
    if (end != std::string_view::npos) build = unbase64(text.substr(data + 1, end - data - 1));
    if (!build) throw Failure(path + ": the build in this web document is damaged (not base64)");
    std::string_view tag = text.substr(start, data - start);
    if (tag.find(kPacked) == std::string_view::npos) return build;
    build = inflated(*build);
    if (!build) throw Failure(path + ": the build in this web document is damaged (cut short)");
    return build;
}

}  // namespace docpack

// docpack's text conversion against glibc's iconv(3), on the same UTF-8 text of a build's size:
// every character that is not ASCII (the code page's letters, symbols and box drawing), and
// German prose, mostly ASCII. Both give code page 437 bytes; docpack also checks each character
// against the mark bytes, splits the lines and measures their widths.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "image/cp437.h"
#include "text_lines.h"

namespace {

// About what one build holds: 60 KB of text.
constexpr size_t kTextBytes = 60000;
constexpr size_t kLineChars = 60;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "convert_bench: %s\n", what);
    std::exit(1);
}

docpack::MarkBytes shipped_marks() {
    return docpack::mark_bytes({0xE0, 0xE1, 0xE2});
}

// Lines of every byte 0x80-0xFE that is no mark, as UTF-8, over and over.
std::string non_ascii_text() {
    docpack::MarkBytes marks = shipped_marks();
    std::string text;
    size_t col = 0;
    for (unsigned byte = 0x80; text.size() < kTextBytes; byte = byte == 0xFE ? 0x80 : byte + 1) {
        if (marks[byte]) continue;
        text += docview::utf8_encode(docview::cp437_to_unicode(static_cast<uint8_t>(byte)));
        if (++col == kLineChars) {
            text += '\n';
            col = 0;
        }
    }
    return text;
}

std::string german_text() {
    static const char kParagraph[] =
        "Über den Wolken muss die Freiheit wohl grenzenlos sein. Alle Ängste, alle Sorgen,\n"
        "sagt man, blieben darunter verborgen, und dann würde, was uns schön und wichtig\n"
        "erscheint, plötzlich nichtig und klein. Köln, Düsseldorf, Zürich und Göteborg.\n";
    std::string text;
    while (text.size() < kTextBytes) text += kParagraph;
    return text;
}

void convert_with_docpack(benchmark::State& state, const std::string& text) {
    docpack::ConvertOptions options;
    options.marks = shipped_marks();
    for (auto _ : state) {
        docpack::Converted converted = docpack::convert_text(text, options);
        if (!converted.problems.empty()) fail("the text has problems");
        benchmark::DoNotOptimize(converted.text_bytes);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void convert_with_iconv(benchmark::State& state, const std::string& text) {
    iconv_t cd = iconv_open("CP437", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) fail("iconv has no CP437");
    std::string out(text.size(), '\0');
    for (auto _ : state) {
        char* in_at = const_cast<char*>(text.data());
        size_t in_left = text.size();
        char* out_at = out.data();
        size_t out_left = out.size();
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &in_at, &in_left, &out_at, &out_left) == static_cast<size_t>(-1)) {
            fail("iconv refused the text");
        }
        benchmark::DoNotOptimize(out.data());
    }
    iconv_close(cd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_docpack_non_ascii(benchmark::State& state) {
    static const std::string text = non_ascii_text();
    convert_with_docpack(state, text);
}
void BM_iconv_non_ascii(benchmark::State& state) {
    static const std::string text = non_ascii_text();
    convert_with_iconv(state, text);
}
void BM_docpack_german(benchmark::State& state) {
    static const std::string text = german_text();
    convert_with_docpack(state, text);
}
void BM_iconv_german(benchmark::State& state) {
    static const std::string text = german_text();
    convert_with_iconv(state, text);
}

BENCHMARK(BM_docpack_non_ascii);
BENCHMARK(BM_iconv_non_ascii);
BENCHMARK(BM_docpack_german);
BENCHMARK(BM_iconv_german);

}  // namespace

BENCHMARK_MAIN();

// The DOS name rules as docpack applies them to the clone name, and the default output names.
#include "clone_name.h"

#include <algorithm>
#include <optional>

#include "image/cp437.h"
#include "image/image.h"

namespace docpack {
namespace {

// Turns a source file name into an upper-case 8.3 clone name, checks a clone name given from
// outside, and names the output file after it. Deriving repairs what DOS cannot hold, while
// checking changes nothing and returns the first problem as the end of a sentence, or an empty
// string. Both work from the limits below, so a change to one of these constants moves both. The
// functions keep no state and can be called in any order.
constexpr size_t kMaxCloneNameChars = docview::kSourceNameBytes - 1;
constexpr size_t kDosStemChars = 8;
constexpr size_t kDosExtensionChars = 3;
// Both users treat the dot apart from this set: deriving drops it before the lookup, and the check
// exempts it there and counts dots later. A blank is not in the set, so each tests for it
// separately.
constexpr std::string_view kDosIllegal = "\"*+,./:;<=>?[\\]|";

size_t trailing_digits(std::string_view text) {
    size_t count = 0;
    while (count < text.size() && text[text.size() - 1 - count] >= '0' &&
           text[text.size() - 1 - count] <= '9') {
        ++count;
    }
    return count;
}

}  // namespace

std::string derive_clone_name(std::string_view file_name) {
    // The characters of a part, upper case; a blank or dot is dropped, any other character a
    // DOS name cannot hold becomes '_'.
    auto clean = [](std::string_view part) {
        std::string out;
        size_t pos = 0;
        while (pos < part.size()) {
            size_t at = pos;
            std::optional<char32_t> ch = docview::utf8_decode(part, pos);
            // A byte that does not decode is stepped over alone, wherever the decoder left pos, so
            // the loop always advances and each such byte gives one '_'.
            if (!ch) pos = at + 1;
            if (ch && (*ch == U' ' || *ch == U'.')) continue;
            // The range tests come first, so that the cast to char sees only printable ASCII.
            if (!ch || *ch <= 0x20 || *ch >= 0x7F ||
                kDosIllegal.find(static_cast<char>(*ch)) != std::string_view::npos) {
                out.push_back('_');
            } else if (*ch >= U'a' && *ch <= U'z') {
                out.push_back(static_cast<char>(*ch - U'a' + U'A'));
            } else {
                out.push_back(static_cast<char>(*ch));
            }
        }
        return out;
    };
    size_t dot = file_name.rfind('.');
    if (dot == 0) dot = std::string_view::npos;  // ".profile" is a name, not an extension
    std::string stem = clean(file_name.substr(0, dot));
    // Cleaning comes before the cut to 3, so dropped blanks do not use up places. A name ending in
    // a dot gets no extension.
    std::string extension =
        dot == std::string_view::npos ? "" : clean(file_name.substr(dot + 1)).substr(0, 3);
    if (stem.empty()) stem = "TEXT";
    // The dot and extension come out of the total: with .TXT, min(8, 10 - 4) leaves 6 for the
    // stem.
    size_t stem_max = std::min(kDosStemChars,
                               kMaxCloneNameChars - (extension.empty() ? 0 : extension.size() + 1));
    if (stem.size() > stem_max) {
        // CHAPTER12 with 6 places keeps "12" after "CHAP"; CHAPTERS, without digits, becomes
        // CHAP~1. A stem of digits alone keeps its last 6.
        size_t kept_digits = std::min(trailing_digits(stem), stem_max);
        std::string end = kept_digits ? stem.substr(stem.size() - kept_digits) : "~1";
        stem = stem.substr(0, stem_max - end.size()) + end;
    }
    return extension.empty() ? stem : stem + "." + extension;
}

std::string clone_name_problem(std::string_view name) {
    if (name.empty()) return "is empty";
    for (char c : name) {
        // A pass of its own, so that "my docs/a.txt" is reported for its directory and not for the
        // blank before it.
        if (c == '/' || c == '\\' || c == ':') {
            return "holds a directory or drive; the clone is always written to the current "
                   "directory";
        }
    }
    for (char c : name) {
        auto byte = static_cast<unsigned char>(c);
        if (byte == ' ') return "holds a blank, which a DOS file name cannot hold";
        if (c != '.' &&
            (byte < 0x20 || byte >= 0x7F || kDosIllegal.find(c) != std::string_view::npos)) {
            return byte < 0x7F ? std::string("holds '") + c + "', which a DOS file name cannot hold"
                               : "holds a character outside ASCII, which a DOS file name "
                                 "cannot hold";
        }
    }
    size_t dot = name.find('.');
    // From here on there is at most one dot, so the split below is unambiguous.
    if (dot != std::string_view::npos && name.find('.', dot + 1) != std::string_view::npos) {
        return "has more than one dot";
    }
    std::string_view stem = name.substr(0, dot);
    std::string_view extension = dot == std::string_view::npos ? "" : name.substr(dot + 1);
    if (stem.empty()) return "has no name before its dot";
    if (stem.size() > kDosStemChars) {
        return "has a name part of " + std::to_string(stem.size()) + " characters; 8.3 allows 8";
    }
    if (extension.size() > kDosExtensionChars) {
        return "has an extension of " + std::to_string(extension.size()) +
               " characters; 8.3 allows 3";
    }
    if (dot != std::string_view::npos && extension.empty()) return "ends in a dot";
    // Reached by names whose parts each fit 8.3: CHAPTER1.TX is 8 + 1 + 2 = 11 characters.
    if (name.size() > kMaxCloneNameChars) {
        return "has " + std::to_string(name.size()) + " characters; a build holds a clone name " +
               "of at most 10, so a name part of 8 leaves room for an extension of 1";
    }
    if (name != docview::dos_upper_case(name)) {
        return "has lower-case letters, which DOS never writes in a file name";
    }
    return "";
}

std::string default_output_name(std::string_view clone_name, OutputForm form) {
    // Without a dot, find gives npos and the whole name is the stem. CHAP12.TXT leads to
    // CHAP12.EXE, CHAP12.html or CHAP12.
    std::string stem(clone_name.substr(0, clone_name.find('.')));
    switch (form) {
        case OutputForm::kDos:
            return stem + ".EXE";
        case OutputForm::kHtml:
            return stem + ".html";
        case OutputForm::kNative:
            break;
    }
    return stem;
}

}  // namespace docpack

// The chapter pattern of docpack: an extended regular expression, as grep -E reads it, compiled
// once and matched against a line's bytes. regexec is costly next to the rest of a line's
// conversion, so a line is first checked for the literal text that every match begins with.
#pragma once

#include <regex.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace docpack {

// A pattern that regcomp refuses; what() is its message ("chapters '(': ...").
struct BadPattern : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class ChapterPattern {
  public:
    explicit ChapterPattern(const std::string& pattern) {
        if (int error = regcomp(&regex_, pattern.c_str(), REG_EXTENDED | REG_NOSUB); error != 0) {
            char message[160];
            regerror(error, &regex_, message, sizeof message);
            throw BadPattern("'" + pattern + "': " + message);
        }
        find_leading_literal(pattern);
    }
    ~ChapterPattern() { regfree(&regex_); }
    ChapterPattern(const ChapterPattern&) = delete;
    ChapterPattern& operator=(const ChapterPattern&) = delete;
    const regex_t* get() const { return &regex_; }
    // Like regexec, the line is read up to a NUL it holds.
    bool matches(std::string_view line) const {
        if (anchored_ ? !line.starts_with(literal_)
                      : line.find(literal_) == std::string_view::npos) {
            return false;
        }
        line_.assign(line);
        return regexec(&regex_, line_.c_str(), 0, nullptr, 0) == 0;
    }

  private:
    // The plain characters that the pattern starts with (after a ^) and that no * + ? or {
    // repeats: every match holds them, at the line's start when anchored. Nothing is taken
    // from a pattern with an alternative, since each branch starts its own way, nor past a
    // byte that is not ASCII, which a locale may read as part of a character.
    void find_leading_literal(std::string_view pattern) {
        if (pattern.find('|') != std::string_view::npos) return;
        anchored_ = pattern.starts_with('^');
        if (anchored_) pattern.remove_prefix(1);
        constexpr std::string_view kSpecial = ".[]()*+?{}|^$\\";
        size_t end = 0;
        while (end < pattern.size() && static_cast<unsigned char>(pattern[end]) < 0x80 &&
               kSpecial.find(pattern[end]) == std::string_view::npos) {
            ++end;
        }
        if (end > 0 && end < pattern.size() &&
            std::string_view("*+?{").find(pattern[end]) != std::string_view::npos) {
            --end;
        }
        literal_.assign(pattern.substr(0, end));
    }

    regex_t regex_{};
    std::string literal_;
    bool anchored_ = false;
    mutable std::string line_;  // the line with a NUL after it, for regexec
};

}  // namespace docpack

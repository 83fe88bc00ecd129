// The chapter pattern of docpack: an extended regular expression, as grep -E reads it, compiled
// once and matched against a line's bytes.
#pragma once

#include <regex.h>

#include <stdexcept>
#include <string>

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
    }
    ~ChapterPattern() { regfree(&regex_); }
    ChapterPattern(const ChapterPattern&) = delete;
    ChapterPattern& operator=(const ChapterPattern&) = delete;
    const regex_t* get() const { return &regex_; }
    bool matches(const std::string& line) const {
        return regexec(&regex_, line.c_str(), 0, nullptr, 0) == 0;
    }

  private:
    regex_t regex_{};
};

}  // namespace docpack

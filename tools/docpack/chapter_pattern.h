// The chapter pattern of docpack: an extended regular expression, as grep -E reads it, compiled
// once and matched against a line's bytes. regexec is costly next to the rest of a line's
// conversion, so a line is first checked for the literal text that every match begins with.
#pragma once

#include <regex.h>

#include <cstddef>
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
    // Compiles `pattern`; throws BadPattern for one regcomp refuses or one too large for it.
    explicit ChapterPattern(const std::string& pattern);
    ~ChapterPattern() { regfree(&regex_); }
    ChapterPattern(const ChapterPattern&) = delete;
    ChapterPattern& operator=(const ChapterPattern&) = delete;
    const regex_t* get() const { return &regex_; }
    // Like regexec, the line is read up to a NUL it holds.
    bool matches(std::string_view line) const;

  private:
    // regcomp copies what + and {m,n} repeat, once per repetition, so repetitions of
    // repetitions grow as their product: a++++++++++++++++++++ takes 700 MB, five more + 23 GB;
    // and what it keeps for parts that may match nothing grows as their square (a+*++++++++++++
    // makes 16,000 parts and 1.2 GB). A pattern whose copies add up to more than this (some
    // 80 MB at worst) is refused before regcomp sees it, and one whose groups nest deeper than
    // regcomp's recursion can go on the stack.
    static constexpr size_t kMaxCompiledNodes = 4'096;
    static constexpr size_t kMaxGroupDepth = 1'000;
    static constexpr size_t kNodesCap = kMaxCompiledNodes + 1;  // counts stop growing here

    // About how many parts regcomp makes of `pattern`: each character one, a bracket expression
    // one, a + twice what it repeats and {m,n} max(m, n) + 1 times; capped above the limit,
    // which groups nested too deep reach at once.
    static size_t compiled_nodes(std::string_view pattern);
    // The copies that an interval {m}, {m,} or {m,n} at `at` makes, max(m, n) + 1; 0 when
    // there is none there.
    static size_t interval(std::string_view pattern, size_t at);
    // Where the bracket expression that opens at `at` ends: its ']' (a ']' first in it, after
    // any '^', is one of its characters; [:class:], [.x.] and [=x=] hold their own).
    static size_t bracket_end(std::string_view pattern, size_t at);
    // The plain characters that the pattern starts with (after a ^) and that no * + ? or {
    // repeats: every match holds them, at the line's start when anchored.
    void find_leading_literal(std::string_view pattern);

    regex_t regex_{};
    std::string literal_;
    bool anchored_ = false;
    mutable std::string line_;  // the line with a NUL after it, for regexec
};

}  // namespace docpack

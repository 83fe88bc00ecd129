// The chapter pattern's compilation, the bound on what regcomp may make of it, and the literal
// that every match begins with.
#include "chapter_pattern.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace docpack {

ChapterPattern::ChapterPattern(const std::string& pattern) {
    if (compiled_nodes(pattern) > kMaxCompiledNodes) {
        constexpr size_t kShownBytes = 60;
        throw BadPattern(
            "'" +
            (pattern.size() > kShownBytes ? pattern.substr(0, kShownBytes) + "..." : pattern) +
            "': too large to compile: repetitions of repetitions (a+++..., (a{999}){999}) "
            "or groups nested 1,000 deep; simplify it");
    }
    if (int error = regcomp(&regex_, pattern.c_str(), REG_EXTENDED | REG_NOSUB); error != 0) {
        char message[160];
        regerror(error, &regex_, message, sizeof message);
        throw BadPattern("'" + pattern + "': " + message);
    }
    find_leading_literal(pattern);
}

bool ChapterPattern::matches(std::string_view line) const {
    if (anchored_ ? !line.starts_with(literal_) : line.find(literal_) == std::string_view::npos) {
        return false;
    }
    line_.assign(line);
    return regexec(&regex_, line_.c_str(), 0, nullptr, 0) == 0;
}

size_t ChapterPattern::compiled_nodes(std::string_view pattern) {
    auto add = [](size_t a, size_t b) { return std::min(a + b, kNodesCap); };
    auto times = [](size_t a, size_t b) { return b != 0 && a > kNodesCap / b ? kNodesCap : a * b; };
    // A group being read: its finished branches, the finished atoms of this branch, and the
    // atom that a repetition after it applies to.
    struct Group {
        size_t branches = 0, atoms = 0, last = 0;
        size_t total() const { return std::min(branches + atoms + last, kNodesCap); }
    };
    std::vector<Group> groups(1);
    auto atom = [&](size_t size) {
        Group& group = groups.back();
        group.atoms = add(group.atoms, group.last);
        group.last = size;
    };
    for (size_t i = 0; i < pattern.size(); ++i) {
        Group& group = groups.back();
        const char c = pattern[i];
        if (c == '(') {
            atom(0);
            if (groups.size() > kMaxGroupDepth) return kNodesCap;
            groups.emplace_back();
        } else if (c == ')' && groups.size() > 1) {
            const size_t size = add(groups.back().total(), 2);
            groups.pop_back();
            atom(size);
        } else if (c == '|') {
            group.branches = add(group.branches, add(group.atoms, add(group.last, 1)));
            group.atoms = group.last = 0;
        } else if (c == '*' || c == '?') {
            group.last = add(group.last, 1);
        } else if (c == '+') {
            group.last = add(times(group.last, 2), 1);
        } else if (c == '{' && interval(pattern, i)) {
            group.last = add(times(group.last, interval(pattern, i)), 1);
            i = pattern.find('}', i);
        } else if (c == '[') {
            i = bracket_end(pattern, i);
            atom(1);
        } else {
            if (c == '\\') ++i;
            atom(1);
        }
    }
    size_t nodes = 0;
    while (!groups.empty()) {
        nodes = add(nodes, groups.back().total());
        groups.pop_back();
    }
    return nodes;
}

size_t ChapterPattern::interval(std::string_view pattern, size_t at) {
    size_t i = at + 1;
    auto number = [&] {  // the digits at i, read past; capped at the limit
        size_t value = 0;
        for (; i < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[i])); ++i) {
            value = std::min<size_t>(value * 10 + (pattern[i] - '0'), kMaxCompiledNodes);
        }
        return value;
    };
    const size_t start = i;
    size_t most = number();
    if (i == start) return 0;
    if (i < pattern.size() && pattern[i] == ',') {
        ++i;
        most = std::max(most, number());
    }
    if (i >= pattern.size() || pattern[i] != '}') return 0;
    return most + 1;
}

size_t ChapterPattern::bracket_end(std::string_view pattern, size_t at) {
    size_t i = at + 1;
    if (i < pattern.size() && pattern[i] == '^') ++i;
    if (i < pattern.size() && pattern[i] == ']') ++i;
    for (; i < pattern.size() && pattern[i] != ']'; ++i) {
        if (pattern[i] == '[' && i + 1 < pattern.size() &&
            std::string_view(":.=").find(pattern[i + 1]) != std::string_view::npos) {
            const char close[] = {pattern[i + 1], ']', '\0'};
            size_t end = pattern.find(close, i + 2);
            if (end == std::string_view::npos) return pattern.size();
            i = end + 1;
        }
    }
    return i;
}

// Nothing is taken from a pattern with an alternative, since each branch starts its own way, nor
// past a byte that is not ASCII, which a locale may read as part of a character.
void ChapterPattern::find_leading_literal(std::string_view pattern) {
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

}  // namespace docpack

// What the fuzz targets share: a check that stops the run where it fails, and a scratch
// directory for runs that write files.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace docview_fuzz {

// libFuzzer reports an abort with the input that caused it; the line says which rule broke.
// (The compilers' builtins give the caller's place: this clang's library lacks source_location.)
inline void check(bool holds, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    if (holds) return;
    std::fprintf(stderr, "check failed at %s:%d\n", file, line);
    std::abort();
}

// A fresh directory under the system's temporary one, removed with everything in it at exit.
struct WorkDir {
    explicit WorkDir(const std::string& prefix) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        check(mkdtemp(pattern.data()) != nullptr);
        path = pattern;
    }
    ~WorkDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;
    std::filesystem::path path;
};

}  // namespace docview_fuzz

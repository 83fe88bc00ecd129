// What the fuzz targets share: a check that stops the run where it fails, and a scratch
// directory for runs that write files.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace docview_fuzz {

// libFuzzer reports an abort with the input that caused it.
inline void check(bool holds) {
    if (!holds) std::abort();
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

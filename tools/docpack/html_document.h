// Self-displaying web documents: the web viewer's page with a build carried inside it, which
// shows its document when opened in a browser, even from file://.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace docpack {

// The page carrying `build`, titled `title` (UTF-8); `name` is the file name its errors would
// give. Fails when this docpack was built without the web viewer.
std::vector<uint8_t> make_html_document(std::span<const uint8_t> build, const std::string& name,
                                        const std::string& title);
// The build carried in a web document; nothing when `file` is no web document. A damaged
// carried build is a Failure naming `path`.
std::optional<std::vector<uint8_t>> build_in_html_document(const std::vector<uint8_t>& file,
                                                           const std::string& path);

}  // namespace docpack

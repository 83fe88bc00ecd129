// The hash by which a page's content security policy names its own inline script and style:
// SHA-256, written as the policy writes it ('sha256-' and the digest in base64).
#pragma once

#include <string>
#include <string_view>

namespace docpack {

// "'sha256-...'" for `text`, as a script-src or style-src source.
std::string policy_hash(std::string_view text);

}  // namespace docpack

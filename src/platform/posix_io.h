// The one POSIX write loop shared by the simulated PC's files, the terminal front end and
// docpack: a write carried through short writes and interrupted calls.
#pragma once

#include <cstddef>

namespace docview {

// Writes all `count` bytes at `data` to `fd`, again after EINTR and after each short write.
// False when a write fails, with errno set (EIO for a write that took nothing).
bool write_all(int fd, const void* data, size_t count);

}  // namespace docview

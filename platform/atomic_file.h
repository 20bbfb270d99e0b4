#pragma once
// Small file-system helpers shared by the stores of this layer.
#include <string>
#include <string_view>
#include <sys/types.h>

namespace platform {

// Creates a folder and its missing parents with the given mode; true when the
// path is a folder afterwards (existing folders are left as they are).
bool makeDirs(const std::string& path, mode_t mode);

// Replaces a file atomically: a temporary file in the same folder (its name
// starts with ".tmp-"), fsync, rename, fsync of the folder. The folder must
// exist. Readers see the old or the new content, never a mix.
bool writeFileAtomically(const std::string& path, std::string_view data, mode_t mode = 0600);

// Appends everything left to read from fd to out (EINTR retried); false on
// a read error. The descriptor stays open.
bool readAll(int fd, std::string& out);

// Reads a regular file whole without following a symbolic link at its name.
// False when it is missing, not a regular file or cannot be read.
bool readRegularFile(const std::string& path, std::string* out);

// fsync of a folder, so that a rename or unlink inside it is on disk.
void syncDir(const std::string& dir);

} // namespace platform

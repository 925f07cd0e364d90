// The text rules that turn a registry value into an installation
// directory. Byte logic; whether a path names a directory is asked of the
// caller, so the rules run natively too.
#ifndef KILN_STARTUP_LAUNCH_DIR_H
#define KILN_STARTUP_LAUNCH_DIR_H

namespace kiln {

// True when `path` names an existing directory (GetFileAttributesA).
using IsDirectoryFunction = bool (*)(const char* path);

// Rewrites the registry value `text` (8192 bytes, not empty) in place into
// a directory: a value that begins with a double quote keeps what follows
// it up to the next double quote; a text longer than four characters that
// ends in ".exe" (any case) and does not name a directory loses its last
// path element; finally a backslash is appended unless there is one.
void InstallDirFromRegistryValue(char* text, IsDirectoryFunction isDirectory);

}  // namespace kiln

#endif

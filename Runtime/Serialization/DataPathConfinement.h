#pragma once
// Paths that come out of game data (external references of a serialized file, resource stream
// paths) name other game files. They may only reach the data folder, mounted archives
// ("archive:/") and in-memory files ("mem:/"): a relative path must not climb out with "..", an
// absolute path must lie inside the data folder, and a leading "~" (the local disk expands it to
// the home folder) is refused. Paths the engine itself chooses are not checked here.
#include <cstddef>

// `roots` are absolute folders an absolute path may lie in (the data folder, the cached current
// directory); each is compared after "." and ".." are resolved.
bool IsDataPathConfined(const char* path, const char* const* roots, size_t rootCount);
// The same against the file system's data folder and cached current directory.
bool IsDataPathConfined(const char* path);

#pragma once
// Paths that come from data (redirect targets, cache names, references inside files) may only
// name places the game owns: the data folder, the engine's virtual trees ("archive:/", "mem:/")
// and the engine's own cache folders. This check is lexical; it is made before a path is stored
// or used, so that a hostile file cannot reach "/etc/passwd" or climb out with "..".
#include <cstddef>

// True when any component of the path is "..", whatever comes before it.
bool PathHasParentComponent(const char* path);

// True when the path (after backslashes become '/') has no ".." component, does not start with
// '~', and is either relative (it resolves inside the cached current directory), a virtual
// "archive:/" or "mem:/" path, or an absolute path inside the cached current directory, the data
// folder, the per-user cache folder or a registered root.
bool IsConfinedPath(const char* path);
// The same rules against the given absolute roots only.
bool IsConfinedPathWithin(const char* path, const char* const* roots, size_t rootCount);

// True when the path names an entry strictly inside the absolute folder (not the folder itself),
// with no ".." component in either: a cache file's path checked against its cache folder.
bool IsPathInsideFolder(const char* path, const char* folder);

// Folders the engine creates for its own caches (download caches, temporary cache
// directories). A root is an absolute path without ".."; others are refused with an error.
bool AddConfinementRoot(const char* root);
void RemoveConfinementRoot(const char* root);

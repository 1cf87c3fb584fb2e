#pragma once
// Taking slash-separated path names apart (parent, last component, extension, components),
// skipping known prefixes, and checking texts that should serve as one file name.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

// Parent of a path: "a/b/c" and "a/b/c/" give "a/b", "a//b" gives "a", "/a" gives "/", "a" gives "".
core::string GetParentPath(const core::string& path);
core::string GetParentPathWithSeparators(const core::string& path, const char* separators);
// The platform's separators are only '/', so this equals GetParentPath.
core::string GetParentPathAnySeparator(const core::string& path);

// Text after the last '/', or the whole text; a new "String" string.
core::string GetLastPathComponent(const core::string& path);
// The same, but a path without '/' comes back as a copy of the input (keeping its label).
core::string GetLastPathComponentCopy(const core::string& path);
// Pointer just after the last '/' within length, or the text itself.
const char* FindLastPathComponent(const char* text, size_t length);
// Text after the first '/'; empty when there is none.
core::string GetPathAfterFirstSeparator(const core::string& path);

// Extension of the last component without its dot: "a/b.tar.gz" gives "gz", "dir.d/file" none.
core::string GetPathExtension(const core::string& path);
// Pointer to that extension inside the text, or to an empty text.
const char* FindPathExtension(const char* text, size_t length);
// The path up to, not including, the dot of its extension; a copy when it has none.
core::string RemovePathExtension(const core::string& path);
// path + "." + extension; a copy of the path when the extension is empty.
core::string AppendPathNameExtension(const core::string& path, const core::string& extension);
// A copy when either text is empty or the extension is already there (ASCII case ignored).
core::string EnsurePathNameExtension(const core::string& path, const core::string& extension);

// The non-empty runs between separators, each a new "String" string.
dynamic_array<core::string> SplitStringByCharacter(const char* text, size_t length, char separator);
dynamic_array<core::string> SplitPathComponents(const char* text, size_t length);

// Anchored: when the path begins with the prefix, the position after it and after any '/' that
// follow; the path itself otherwise. Not anchored: the same after the first occurrence of the
// prefix anywhere, or the path's start (and its leading '/') when there is none.
const char* SkipPathPrefix(const char* path, const char* prefix, size_t prefixLength, bool anchored);
const char* SkipPathPrefixIgnoreCase(const char* path, const char* prefix, size_t prefixLength, bool anchored);

// Drops one leading '/' that is not followed by another, unless the path is just "/".
core::string StripLeadingSlash(const core::string& path);
void ConvertBackslashesToSlashes(char* text);
// The platform separator is '/': nothing changes.
void ConvertSeparatorsToPlatform(core::string& path);
// False for an empty path or when the path or any component after a '/' begins with '.'.
bool HasNoDotComponent(const core::string& path);

enum FileNameValidity : int32_t
{
    kFileNameValid = 0,
    kFileNameInvalidName = 1,
    kFileNameInvalidCharacters = 2,
};

// The nine characters that no file name may hold.
const char* GetInvalidFileNameCharacters();
bool IsValidFileNameCharacter(char c);
// Separators, the reserved device names ("com1.txt", "nul.txt"), a trailing '.' or ' ' give an
// invalid name; a leading ' ' or a forbidden character give invalid characters.
FileNameValidity CheckValidFileName(const core::string& name);
bool IsValidFileName(const core::string& name);

// Undoes the "_" + two hexadecimal digits escape of safe names: "a_2Fb" gives "a/b".
core::string UnescapeUnderscoreHex(const core::string& text);

// Copy with 'A'..'Z' folded to 'a'..'z'; keeps the input's label and owns its characters.
core::string ToLower(const core::string& text);

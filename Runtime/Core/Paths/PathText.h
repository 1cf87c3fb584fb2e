#pragma once
// Text-level path operations that need no file system: joining, prefix replacement, slash
// conversion, URL-scheme and component tests, root-name removal and lexical normalisation.
// Paths use '/' as their only separator.
#include "Runtime/Core/Containers/String.h"

// out = a and b joined with exactly one '/' at the seam; an empty side gives the other. Only one
// separator is removed at the seam, so "a//" and "/b" give "a//b". out keeps its own label.
void JoinPathInto(const char* a, size_t aLength, const char* b, size_t bLength, core::string& out);
void JoinPathInto(const core::string& a, const core::string& b, core::string& out);
// As JoinPathInto, into a new string with the "String" label.
core::string JoinPath(const core::string& a, const core::string& b);
core::string JoinPath(const char* a, const char* b);

// JoinPath(newBase, path without its first len(oldBase) bytes). The caller passes a path that
// starts with oldBase; the bytes are not compared.
core::string ReplacePathPrefix(const core::string& path, const core::string& oldBase, const core::string& newBase);

// Every '\' becomes '/', in place.
void ConvertToForwardSlashes(core::string& path);

// True when the text starts with one or more letters followed by "://".
bool HasURLScheme(const core::string& text);

// True when one non-empty component of the path equals name byte for byte.
bool PathContainsComponent(const core::string& path, const core::string& name);

// The path without its root name (drive letter, network share or device prefix); the result
// keeps the input's label.
core::string RemoveRootName(const core::string& path);

// Lexical normalisation: runs of '/' collapse, "." components go, ".." removes the component
// before it. A ".." with nothing to cancel (or after another kept "..") stays unless relative is
// set, in which case it is dropped and the result has no leading '/'.
core::string NormalizePath(const core::string& path, bool relative);
core::string NormalizePathWithoutRootName(const core::string& path, bool relative);

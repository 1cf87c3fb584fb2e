#pragma once
// Building engine strings: concatenation, trimming, white-space removal and search-and-replace.
// A copy or part of a source string keeps the source's memory label; a string built from C
// strings gets the "String" label.
#include "Runtime/Core/Containers/String.h"

// Each allocates at most once: the total length is reserved before copying.
core::string ConcatCStrings(const char* a, const char* b);
core::string ConcatCStringAndString(const char* a, const core::string& b);
core::string ConcatStringAndCString(const core::string& a, const char* b);
// a, then the separator only when a and b are both non-empty, then b; a's label.
core::string ConcatWithSeparator(const core::string& a, const core::string& separator, const core::string& b);

// Copy without the leading and trailing bytes that occur in `characters`. An empty set gives a
// copy of the whole text; a text made only of set bytes gives an empty "String" string.
core::string TrimString(const core::string& text, const core::string& characters);
// Copy without any tab, line feed, vertical tab, form feed, carriage return or space.
core::string RemoveWhitespace(const core::string& text);

// Replaces, left to right and without overlap, every occurrence of `find` at or after `start`;
// inserted replacements are never searched again. An empty `find` changes nothing. The text
// keeps its own label.
void ReplaceAll(core::string& text, const core::string& find, const core::string& replacement, size_t start = 0);
// As ReplaceAll, with its working copy under the "TempAlloc" label.
void ReplaceAllTemp(core::string& text, const core::string& find, const core::string& replacement, size_t start = 0);

#pragma once
// Splitting text into parts. Every function appends to the array the caller passes and never
// clears it; only SplitCommandLineText ever appends an empty part.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

typedef dynamic_array<core::string> StringArray;

// Appends the non-empty parts between separators. With a limit m > 1, once m - 1 parts are
// appended the rest of the text after the last separator used becomes the final part,
// separators included. m = 1 appends the whole text; m <= 0 means no limit. Parts keep the
// text's label.
void SplitString(const core::string& text, char separator, StringArray& parts, int32_t maxParts = 0);
// As SplitString, where any byte of `separators` separates; an empty set never matches.
void SplitStringAtAnyOf(const core::string& text, const char* separators, StringArray& parts, int32_t maxParts = 0);
// White-space separated words; double quotes group words and are removed (they escape nothing
// else). An unclosed quote runs to the end of the text. A word of quotes only ("") is an empty
// argument and is appended as an empty part: `a "" b` gives "a", "" and "b".
void SplitCommandLineText(const core::string& text, StringArray& parts);

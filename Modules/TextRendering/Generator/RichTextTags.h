#pragma once
// Rich-text tags of a text: <b>, <i>, <color=...>, <size=...>, <material=...> and their closing
// forms, and the self-closing <quad ...>. Tags that do not nest properly leave the whole text
// literal.
#include <cstdint>
#include "Modules/TextRendering/TextFormatChange.h"
#include "Runtime/Core/Containers/DynamicArray.h"

typedef dynamic_array<TextFormatChange, 16> RichTextTagList;

// Fills `tags` in text order; false (and no tags) when the tags do not nest.
bool ScanRichTextTags(const uint16_t* text, int32_t length, RichTextTagList& tags);
// A decimal integer of the value's leading digits (an optional sign first), saturated to the
// 32-bit range; 0 without digits.
int32_t ParseRichTextInteger(const char* value);

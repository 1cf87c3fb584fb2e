#pragma once
// A stream of 32-bit words in a dynamic array: plain words and NUL-terminated texts padded to
// whole words, read back in the order they were written.
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

// Appends the words; storage the array does not own is first copied to storage it owns.
void WriteWords(dynamic_array<uint32_t>& stream, const uint32_t* words, size_t count);
// Appends strlen(text) / 4 + 1 words holding the text and its NUL, the rest of the last word zero.
void WriteString(dynamic_array<uint32_t>& stream, const char* text);
// Copies count words from the cursor into out and moves the cursor past them. The caller keeps
// the cursor inside the stream.
void ReadWords(const uint32_t*& cursor, uint32_t* out, size_t count);

/*
 * Packs words and texts into one word array and copies words back out through a moving cursor.
 */
#include "Runtime/Core/Services/WordStream.h"
#include <cstring>

void WriteWords(dynamic_array<uint32_t>& stream, const uint32_t* words, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        stream.push_back(words[i]);
}

void WriteString(dynamic_array<uint32_t>& stream, const char* text)
{
    size_t length = strlen(text);
    size_t start = stream.size();
    // The extra word makes room for the NUL: 3 characters take 1 word, 4 take 2.
    size_t words = length / 4 + 1;
    stream.resize_initialized(start + words, 0u);
    // Out of memory (already reported): the stream stays as it was.
    if (stream.size() != start + words)
        return;
    memcpy(stream.data() + start, text, length + 1);
}

void ReadWords(const uint32_t*& cursor, uint32_t* out, size_t count)
{
    memcpy(out, cursor, count * sizeof(uint32_t));
    cursor += count;
}

/*
 * Allocates, clears, copies and masks bit sets stored in 32-bit words. The functions that take a
 * bitCount work on whole words, so they also touch the unused bits of the last word, while the
 * range functions change only the bits asked for. No function checks a length against the storage.
 */
#include "Runtime/Core/Utilities/BitArray.h"
#include <cstring>
#include "Runtime/Memory/MemoryMacros.h"

uint32_t* AllocateBitArray(size_t bitCount, MemLabelIdentifier label)
{
    size_t bytes = GetWordCountForBits(bitCount) * sizeof(uint32_t);
    uint32_t* words = static_cast<uint32_t*>(TOVAN_MALLOC_ALIGNED(label, bytes, 16));
    if (words)
        std::memset(words, 0, bytes);
    return words;
}

void FreeBitArray(uint32_t*& words, MemLabelIdentifier label)
{
    if (words)
        TOVAN_FREE(label, words);
    words = nullptr;
}

void ClearBitArray(uint32_t* words, size_t bitCount)
{
    std::memset(words, 0, GetWordCountForBits(bitCount) * sizeof(uint32_t));
}

void CopyBitArray(const uint32_t* source, size_t bitCount, uint32_t* destination)
{
    std::memmove(destination, source, GetWordCountForBits(bitCount) * sizeof(uint32_t));
}

void ClearBitsOf(const uint32_t* mask, size_t bitCount, uint32_t* target)
{
    size_t words = GetWordCountForBits(bitCount);
    for (size_t i = 0; i < words; ++i)
        target[i] &= ~mask[i];
}

void SetBitRange(uint32_t* words, size_t first, size_t count, bool value)
{
    // Must leave here: last would be first - 1, which wraps when first is 0.
    if (count == 0)
        return;
    size_t last = first + count - 1;
    size_t firstWord = first >> 5;
    size_t lastWord = last >> 5;
    // Setting 4 bits from bit 30 spans two words: word 0 gets mask 0xC0000000 and word 1 gets 0x3.
    for (size_t w = firstWord; w <= lastWord; ++w)
    {
        uint32_t low = (w == firstWord) ? uint32_t(first & 31) : 0u;
        uint32_t high = (w == lastWord) ? uint32_t(last & 31) : 31u;
        // Bits low..high inclusive.
        uint32_t mask = (0xFFFFFFFFu >> (31 - high)) & (0xFFFFFFFFu << low);
        if (value)
            words[w] |= mask;
        else
            words[w] &= ~mask;
    }
}

uint32_t* CopyBits(const uint32_t* source, size_t sourceFirst, size_t count, uint32_t* destination, size_t destinationFirst)
{
    size_t i = 0;
    // From bit 5 to bit 37 with count 100, both start at position 5: 27 single bits reach the
    // boundary, two whole words follow, and the last loop copies the remaining 9.
    if (count >= 64 && (sourceFirst & 31) == (destinationFirst & 31))
    {
        // Same position within the word: bits up to the word boundary, then whole words.
        for (; i < count && ((sourceFirst + i) & 31) != 0; ++i)
            SetBit(destination, destinationFirst + i, GetBit(source, sourceFirst + i));
        size_t wholeWords = (count - i) >> 5;
        std::memcpy(destination + ((destinationFirst + i) >> 5), source + ((sourceFirst + i) >> 5), wholeWords * sizeof(uint32_t));
        i += wholeWords * 32;
    }
    for (; i < count; ++i)
        SetBit(destination, destinationFirst + i, GetBit(source, sourceFirst + i));
    return destination;
}

void MoveBits(uint32_t* words, size_t sourceFirst, size_t count, size_t destinationFirst)
{
    // Moving down runs forwards and moving up runs backwards, so each source bit is read before it
    // is overwritten. Moving bits 0 to 3 up by one in forward order would spread bit 0 over the
    // whole range.
    if (sourceFirst >= destinationFirst)
    {
        for (size_t i = 0; i < count; ++i)
            SetBit(words, destinationFirst + i, GetBit(words, sourceFirst + i));
    }
    else
    {
        for (size_t i = count; i-- > 0;)
            SetBit(words, destinationFirst + i, GetBit(words, sourceFirst + i));
    }
}

#pragma once
// Plain functions over arrays of 32-bit words used as bit sets. Bit i lives in word i >> 5 at bit
// position i & 31 (bit 0 is the least significant bit of word 0); an array of n bits has
// (n + 31) >> 5 words. Callers own the words.
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"

inline size_t GetWordCountForBits(size_t bitCount)
{
    return (bitCount + 31) >> 5;
}

inline bool GetBit(const uint32_t* words, size_t bit)
{
    return (words[bit >> 5] >> (bit & 31)) & 1u;
}

inline void SetBit(uint32_t* words, size_t bit, bool value)
{
    uint32_t mask = 1u << (bit & 31);
    if (value)
        words[bit >> 5] |= mask;
    else
        words[bit >> 5] &= ~mask;
}

// Zeroed words for bitCount bits, 16-byte aligned, under the label.
uint32_t* AllocateBitArray(size_t bitCount, MemLabelIdentifier label);
// Frees under the label and nulls the pointer.
void FreeBitArray(uint32_t*& words, MemLabelIdentifier label);

void ClearBitArray(uint32_t* words, size_t bitCount);
void CopyBitArray(const uint32_t* source, size_t bitCount, uint32_t* destination);
// Clears in target every bit that is set in mask, word by word.
void ClearBitsOf(const uint32_t* mask, size_t bitCount, uint32_t* target);

// Sets or clears bits first .. first + count - 1; other bits keep their values.
void SetBitRange(uint32_t* words, size_t first, size_t count, bool value);

// Copies count bits between two arrays; destination bits outside the range keep their values.
// The ranges must not overlap (use MoveBits within one array). Returns destination.
uint32_t* CopyBits(const uint32_t* source, size_t sourceFirst, size_t count, uint32_t* destination, size_t destinationFirst);
// Copies count bits within one array, correct when the ranges overlap, like memmove.
void MoveBits(uint32_t* words, size_t sourceFirst, size_t count, size_t destinationFirst);

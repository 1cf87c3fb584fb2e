#pragma once
// A set of shader keywords: 256 bits in four 64-bit words; keyword index k is bit k % 64 of word
// k / 64. Compiled variants, materials, pass contexts and the global keyword state hold keywords
// in this form. Indices come from the keyword registry and are valid for one run.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

template<class T, size_t Align>
class dynamic_array;

const int kMaxShaderKeywords = 256;
// What the registry answers for a name it refuses; callers set no bit for it.
const int kInvalidShaderKeyword = -1;

struct ShaderKeywordSet
{
    uint64_t words[4] = {0, 0, 0, 0};

    void Enable(int k) { if (IsValidIndex(k)) words[k >> 6] |= uint64_t(1) << (k & 63); }
    void Disable(int k) { if (IsValidIndex(k)) words[k >> 6] &= ~(uint64_t(1) << (k & 63)); }
    bool IsEnabled(int k) const { return IsValidIndex(k) && (words[k >> 6] & (uint64_t(1) << (k & 63))) != 0; }
    void Reset() { words[0] = words[1] = words[2] = words[3] = 0; }
    bool IsEmpty() const { return (words[0] | words[1] | words[2] | words[3]) == 0; }
    int Count() const;

    bool operator==(const ShaderKeywordSet& o) const
    {
        return words[0] == o.words[0] && words[1] == o.words[1] && words[2] == o.words[2] && words[3] == o.words[3];
    }
    bool operator!=(const ShaderKeywordSet& o) const { return !(*this == o); }

    // Clears the set, then sets the bit of every keyword named in the text; only the space
    // (0x20) separates, empty pieces are skipped, new names are registered.
    static void FromText(const char* text, ShaderKeywordSet& set);
    // The names of the set's keywords, sorted by byte order.
    static void GetNames(const ShaderKeywordSet& set, dynamic_array<core::string, 16>& names);
    // Those names joined by single spaces.
    static void ToText(const ShaderKeywordSet& set, core::string& text);

private:
    static bool IsValidIndex(int k) { return k >= 0 && k < kMaxShaderKeywords; }
};

// Sorted copy of the names, joined by single spaces.
void JoinKeywordNames(const dynamic_array<core::string, 16>& names, core::string& text);
// The names in the given order, joined by single spaces (an empty name keeps its separator).
void JoinWithSpaces(const dynamic_array<core::string, 16>& names, core::string& text);

#pragma once
// The built-in common strings: one constant table of the type and field names that nearly every
// type tree uses, and a small hash pool that answers whether a text is one of them. Type trees
// refer to these texts by offset instead of storing them; ConstantString points straight into
// the table and so costs nothing for such names.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

// Every text followed by its NUL, then one more NUL: the final empty text is common as well.
#define COMMON_STRING(text) text "\0"
inline constexpr char TypeTreeCommonStrings[] =
#include "Runtime/Transfer/CommonStrings.inc"
    ;
#undef COMMON_STRING

inline constexpr uint32_t kCommonStringsTableSize = sizeof(TypeTreeCommonStrings);
inline constexpr uint32_t kCommonStringCount = 105;

// Offset of a text in the table, or 0xFFFFFFFF; usable at compile time.
constexpr uint32_t CommonStringOffset(const char* text)
{
    uint32_t offset = 0;
    while (offset < kCommonStringsTableSize)
    {
        uint32_t i = 0;
        while (TypeTreeCommonStrings[offset + i] != 0 && TypeTreeCommonStrings[offset + i] == text[i])
            ++i;
        if (TypeTreeCommonStrings[offset + i] == 0 && text[i] == 0)
            return offset;
        while (TypeTreeCommonStrings[offset] != 0)
            ++offset;
        ++offset;
    }
    return 0xFFFFFFFFu;
}

static_assert(kCommonStringsTableSize == 1094, "the common-string table is part of the file format");
static_assert(CommonStringOffset("int") == 222 && CommonStringOffset("BoundsInt") == 1083, "table order changed");
static_assert(CommonStringOffset("") == 1093, "the final empty text is a common string");

// True when the pointer lies inside the table; the only test for "built-in" text.
inline bool IsCommonString(const char* text)
{
    return text >= TypeTreeCommonStrings && text < TypeTreeCommonStrings + kCommonStringsTableSize;
}

struct CommonStringEntry
{
    const char* text;
    uint32_t hash;
};

struct CommonStringPool
{
    static const uint32_t kBucketCount = 20;
    MemLabelIdentifier label;
    dynamic_array<CommonStringEntry> buckets[kBucketCount];
};

// 32-bit FNV-1a over the text's bytes.
uint32_t CommonStringHash(const char* text);

void CreateCommonStringPool();
void DestroyCommonStringPool();
CommonStringPool* GetCommonStringPool();
// The table's copy of an equal text, or null. A null text, or one already inside the table, is
// answered with itself. Works without a pool too (by a scan of the table), so code that runs
// before runtime initialisation still finds its names.
const char* FindCommonString(const CommonStringPool* pool, const char* text);
inline const char* FindCommonString(const char* text) { return FindCommonString(GetCommonStringPool(), text); }

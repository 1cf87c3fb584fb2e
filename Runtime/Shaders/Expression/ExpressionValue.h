#pragma once
// The values of the shader expression language: a scalar or a vector of up to four elements of
// one base type, held inline so that evaluation never allocates.
//
// Layout of the 16 storage bytes: an int element is a signed 32-bit integer and a float element
// an IEEE single, element i at bytes 4i to 4i+3; a bool element is 0 or 1 at byte i (a bool
// scalar is byte 0). Every operation that makes a value with elements zeroes the whole storage
// first, so bytes beyond the last element are zero. A count above 4 (only a caller can make one)
// is read as 4.
#include <cstdint>
#include <cstring>

// The order is the promotion order: where two operands meet, the larger one wins.
enum ExpressionBaseType : int32_t
{
    kBaseTypeNone = 0,
    kBaseTypeBool = 1,
    kBaseTypeInt = 2,
    kBaseTypeFloat = 3,
};

const uint64_t kExpressionMaxElements = 4;

struct ExpressionValue
{
    alignas(4) uint8_t storage[16];
    ExpressionBaseType baseType;
    uint64_t count;

    static ExpressionValue Empty()
    {
        ExpressionValue value;
        value.Clear();
        value.baseType = kBaseTypeNone;
        value.count = 0;
        return value;
    }
    void Clear() { memset(storage, 0, sizeof(storage)); }

    int32_t GetInt(uint64_t i) const { int32_t v; memcpy(&v, storage + 4 * i, 4); return v; }
    float GetFloat(uint64_t i) const { float v; memcpy(&v, storage + 4 * i, 4); return v; }
    uint32_t GetWord(uint64_t i) const { uint32_t v; memcpy(&v, storage + 4 * i, 4); return v; }
    bool GetBool(uint64_t i) const { return storage[i] != 0; }
    void SetInt(uint64_t i, int32_t v) { memcpy(storage + 4 * i, &v, 4); }
    void SetFloat(uint64_t i, float v) { memcpy(storage + 4 * i, &v, 4); }
    void SetWord(uint64_t i, uint32_t v) { memcpy(storage + 4 * i, &v, 4); }
    void SetBool(uint64_t i, bool v) { storage[i] = v ? 1 : 0; }

    // The element count as far as the storage holds elements.
    uint64_t StoredCount() const { return count < kExpressionMaxElements ? count : kExpressionMaxElements; }
};
static_assert(sizeof(ExpressionValue) == 32, "16 bytes of elements, the base type and the count");

inline bool IsExpressionValueType(ExpressionBaseType type)
{
    return type == kBaseTypeBool || type == kBaseTypeInt || type == kBaseTypeFloat;
}

#pragma once
// The hash index kept beside each shared array of a tile store. Acquiring a value takes the first
// entry that holds an equal value, whatever its count; failing that the last free entry; failing
// that a new one at the end. A linear walk answers that in time proportional to the array; this
// index answers the same entry in constant time, so that maps of many distinct colours or
// matrices stay fast to edit.
//
// Entries with a count are indexed by their value (matrices by a rounded bucket, probing the
// neighbouring buckets of elements that lie near a bucket edge, so that the 1e-5 equality is never
// missed); free entries hold zero and are kept in a set of their own. The index follows the array
// through Acquire and Release only: any other change of the array (loading, compaction, clearing,
// swapping) must call Invalidate, and the index is rebuilt from the array on its next use.
// Main thread only, like the store.
#include <cstdint>
#include <unordered_map>
#include "Modules/Tilemap/TilemapRecords.h"

// The free entries' indices as bits, with one summary bit per word that has any: the first and
// the last free entry are found without walking the array, and nothing is allocated per entry.
class FreeEntrySet
{
public:
    void Clear();
    void Insert(uint32_t index);
    void Erase(uint32_t index);
    bool Empty() const { return m_Count == 0; }
    // kNoTileIndex when empty.
    uint32_t First() const;
    uint32_t Last() const;

private:
    dynamic_array<uint64_t> m_Words;
    dynamic_array<uint64_t> m_Summary;
    size_t m_Count = 0;
};

template<class T>
class SharedValueIndex
{
public:
    typedef dynamic_array<TilemapRefCountedData<T>> Array;

    // The index of the entry that now counts one more user and holds the value; kNoTileIndex when
    // the array cannot grow.
    uint32_t Acquire(Array& array, const T& value);
    // One user less; at 0 the entry becomes free and holds zero. Indices that name nothing and
    // entries already free are left alone.
    void Release(Array& array, uint32_t index);
    void Invalidate()
    {
        m_Built = false;
        m_LastIndex = kNoTileIndex;
    }

private:
    void Build(const Array& array);
    uint32_t FindFirstEqual(const Array& array, const T& value) const;
    void Insert(const T& value, uint32_t index);
    void Erase(const T& value, uint32_t index);

    std::unordered_multimap<uint64_t, uint32_t> m_ByValue;
    FreeEntrySet m_Free;
    bool m_Built = false;
    // The entry the last acquire answered. Asked again for the same bits it is still the first
    // equal entry: an earlier entry only takes a value that nothing equalled (so not this one),
    // becomes zero (never taken here for a zero value), or is overwritten by an acquire (which
    // answers it and moves this).
    uint32_t m_LastIndex = kNoTileIndex;
};

// The equality, zero test and bucket keys of each value kind.
bool SharedValuesEqual(const TileAssetReference& a, const TileAssetReference& b);
bool SharedValuesEqual(const SpriteReference& a, const SpriteReference& b);
bool SharedValuesEqual(const ColorRGBAf& a, const ColorRGBAf& b);
// Every element within 1e-5.
bool SharedValuesEqual(const Matrix4x4f& a, const Matrix4x4f& b);

extern template class SharedValueIndex<TileAssetReference>;
extern template class SharedValueIndex<SpriteReference>;
extern template class SharedValueIndex<Matrix4x4f>;
extern template class SharedValueIndex<ColorRGBAf>;

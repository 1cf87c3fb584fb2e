#include "Modules/Tilemap/SharedValueIndex.h"

#include <cmath>
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
const float kMatrixTolerance = 1e-5f;
// Elements this close to a bucket edge probe the neighbouring bucket too; wider than the
// tolerance so that rounding in the subtraction never hides a neighbour.
const float kMatrixProbeReach = 2e-5f;
// Wide against the tolerance, so that few elements lie near a bucket edge; common values (0, 1,
// halves, quarters) sit at bucket centres.
const double kMatrixBucket = 1.0 / 1024.0;
// More elements near an edge than this and the lookup walks the array instead of probing.
const int kMaxEdgeElements = 4;

uint64_t Mix(uint64_t h, uint64_t v)
{
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
}

uint32_t FloatBits(float f)
{
    if (f == 0.0f)
        f = 0.0f;  // -0 equals +0
    uint32_t bits;
    memcpy(&bits, &f, sizeof(bits));
    return bits;
}

// Bucket numbers beyond this range share the end buckets (and non-finite elements bucket 0);
// equality is always checked on the values, so this only costs a longer chain.
const double kBucketLimit = 1e15;

double ScaledElement(float element) { return std::isfinite(element) ? double(element) / kMatrixBucket : 0.0; }

int64_t BucketOfScaled(double scaled)
{
    const double q = std::floor(scaled + 0.5);
    return q > kBucketLimit ? int64_t(kBucketLimit) : (q < -kBucketLimit ? int64_t(-kBucketLimit) : int64_t(q));
}

int64_t MatrixBucketOf(float element) { return BucketOfScaled(ScaledElement(element)); }

uint64_t KeyOfBuckets(const int64_t buckets[16])
{
    uint64_t h = 0;
    for (int i = 0; i < 16; ++i)
        h = Mix(h, uint64_t(buckets[i]));
    return h;
}

bool IsZero(const TileAssetReference& v) { return v.id == 0; }
bool IsZero(const SpriteReference& v) { return v.id == 0; }
bool IsZero(const ColorRGBAf& v) { return v.r == 0.0f && v.g == 0.0f && v.b == 0.0f && v.a == 0.0f; }
bool IsZero(const Matrix4x4f& m)
{
    for (float e : m.m_Data)
        if (!(std::fabs(e) <= kMatrixTolerance))
            return false;
    return true;
}

uint64_t KeyOf(const TileAssetReference& v) { return uint64_t(uint32_t(v.id)); }
uint64_t KeyOf(const SpriteReference& v) { return uint64_t(uint32_t(v.id)); }
uint64_t KeyOf(const ColorRGBAf& c)
{
    return Mix(Mix(Mix(Mix(0, FloatBits(c.r)), FloatBits(c.g)), FloatBits(c.b)), FloatBits(c.a));
}
uint64_t KeyOf(const Matrix4x4f& m)
{
    int64_t buckets[16];
    for (int i = 0; i < 16; ++i)
        buckets[i] = MatrixBucketOf(m.m_Data[i]);
    return KeyOfBuckets(buckets);
}

// At most one key per combination of the elements near a bucket edge.
struct CandidateKeyList
{
    uint64_t keys[1 << kMaxEdgeElements];
    int count = 0;
    void push_back(uint64_t key) { keys[count++] = key; }
    const uint64_t* begin() const { return keys; }
    const uint64_t* end() const { return keys + count; }
};

// The keys an equal value may be stored under: its own, and for matrices the neighbouring
// buckets of every element within the tolerance of a bucket edge. False when there are too many
// to probe.
template<class T>
bool CandidateKeys(const T& value, CandidateKeyList& keys)
{
    keys.push_back(KeyOf(value));
    return true;
}

bool CandidateKeys(const Matrix4x4f& m, CandidateKeyList& keys)
{
    int64_t buckets[16];
    int edgeElements[16];
    int64_t otherBucket[16];
    int edgeCount = 0;
    const double edgeReach = 0.5 - double(kMatrixProbeReach) / kMatrixBucket;
    for (int i = 0; i < 16; ++i)
    {
        const double scaled = ScaledElement(m.m_Data[i]);
        buckets[i] = BucketOfScaled(scaled);
        const double offset = scaled - std::floor(scaled + 0.5);
        if (std::fabs(offset) < edgeReach)
            continue;
        if (edgeCount == kMaxEdgeElements)
            return false;
        otherBucket[edgeCount] = offset > 0.0 ? buckets[i] + 1 : buckets[i] - 1;
        edgeElements[edgeCount++] = i;
    }
    for (int combination = 0; combination < (1 << edgeCount); ++combination)
    {
        int64_t probe[16];
        memcpy(probe, buckets, sizeof(probe));
        for (int k = 0; k < edgeCount; ++k)
            if (combination & (1 << k))
                probe[edgeElements[k]] = otherBucket[k];
        keys.push_back(KeyOfBuckets(probe));
    }
    return true;
}
} // namespace

void FreeEntrySet::Clear()
{
    m_Words.clear();
    m_Summary.clear();
    m_Count = 0;
}

void FreeEntrySet::Insert(uint32_t index)
{
    const size_t word = index >> 6;
    if (word >= m_Words.size())
    {
        m_Words.resize_initialized(word + 1, 0);
        m_Summary.resize_initialized((word >> 6) + 1, 0);
    }
    const uint64_t bit = uint64_t(1) << (index & 63);
    if ((m_Words[word] & bit) != 0)
        return;
    m_Words[word] |= bit;
    m_Summary[word >> 6] |= uint64_t(1) << (word & 63);
    ++m_Count;
}

void FreeEntrySet::Erase(uint32_t index)
{
    const size_t word = index >> 6;
    const uint64_t bit = uint64_t(1) << (index & 63);
    if (word >= m_Words.size() || (m_Words[word] & bit) == 0)
        return;
    m_Words[word] &= ~bit;
    if (m_Words[word] == 0)
        m_Summary[word >> 6] &= ~(uint64_t(1) << (word & 63));
    --m_Count;
}

uint32_t FreeEntrySet::First() const
{
    for (size_t s = 0; s < m_Summary.size(); ++s)
    {
        if (m_Summary[s] == 0)
            continue;
        const size_t word = (s << 6) + size_t(__builtin_ctzll(m_Summary[s]));
        return uint32_t((word << 6) + size_t(__builtin_ctzll(m_Words[word])));
    }
    return kNoTileIndex;
}

uint32_t FreeEntrySet::Last() const
{
    for (size_t s = m_Summary.size(); s-- > 0;)
    {
        if (m_Summary[s] == 0)
            continue;
        const size_t word = (s << 6) + size_t(63 - __builtin_clzll(m_Summary[s]));
        return uint32_t((word << 6) + size_t(63 - __builtin_clzll(m_Words[word])));
    }
    return kNoTileIndex;
}

bool SharedValuesEqual(const TileAssetReference& a, const TileAssetReference& b) { return a.id == b.id; }
bool SharedValuesEqual(const SpriteReference& a, const SpriteReference& b) { return a.id == b.id; }
bool SharedValuesEqual(const ColorRGBAf& a, const ColorRGBAf& b) { return a == b; }
bool SharedValuesEqual(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a.m_Data[i] - b.m_Data[i]) <= kMatrixTolerance))
            return false;
    return true;
}

template<class T>
void SharedValueIndex<T>::Build(const Array& array)
{
    m_ByValue.clear();
    m_Free.Clear();
    m_LastIndex = kNoTileIndex;
    m_ByValue.reserve(array.size());
    for (size_t i = 0; i < array.size(); ++i)
    {
        if (array[i].m_RefCount == 0)
            m_Free.Insert(uint32_t(i));
        else
            Insert(array[i].m_Data, uint32_t(i));
    }
    m_Built = true;
}

template<class T>
void SharedValueIndex<T>::Insert(const T& value, uint32_t index)
{
    m_ByValue.emplace(KeyOf(value), index);
}

template<class T>
void SharedValueIndex<T>::Erase(const T& value, uint32_t index)
{
    auto range = m_ByValue.equal_range(KeyOf(value));
    for (auto it = range.first; it != range.second; ++it)
    {
        if (it->second == index)
        {
            m_ByValue.erase(it);
            return;
        }
    }
}

template<class T>
uint32_t SharedValueIndex<T>::FindFirstEqual(const Array& array, const T& value) const
{
    uint32_t best = kNoTileIndex;
    // Free entries hold zero, so a zero value finds the first of them.
    if (IsZero(value) && !m_Free.Empty())
        best = m_Free.First();
    CandidateKeyList keys;
    if (!CandidateKeys(value, keys))
    {
        for (size_t i = 0; i < array.size() && i < best; ++i)
            if (SharedValuesEqual(array[i].m_Data, value))
                return uint32_t(i);
        return best;
    }
    for (uint64_t key : keys)
    {
        auto range = m_ByValue.equal_range(key);
        for (auto it = range.first; it != range.second; ++it)
            if (it->second < best && SharedValuesEqual(array[it->second].m_Data, value))
                best = it->second;
    }
    return best;
}

template<class T>
uint32_t SharedValueIndex<T>::Acquire(Array& array, const T& value)
{
    if (!m_Built)
        Build(array);
    if (m_LastIndex < array.size() && array[m_LastIndex].m_RefCount != 0 && memcmp(&array[m_LastIndex].m_Data, &value, sizeof(T)) == 0 && !IsZero(value))
    {
        ++array[m_LastIndex].m_RefCount;
        return m_LastIndex;
    }
    uint32_t index = FindFirstEqual(array, value);
    if (index == kNoTileIndex && !m_Free.Empty())
        index = m_Free.Last();
    if (index == kNoTileIndex)
    {
        // Doubling from 1, so that a long run of appends costs amortised constant time.
        if (array.size() == array.capacity())
            array.reserve(array.capacity() == 0 ? 1 : array.capacity() * 2);
        const size_t before = array.size();
        array.push_back(TilemapRefCountedData<T>());
        if (array.size() == before)
            return kNoTileIndex;
        index = uint32_t(before);
        m_Free.Insert(index);
    }
    TilemapRefCountedData<T>& entry = array[index];
    // An equal matrix within the tolerance overwrites the stored one for every user; the index
    // entry moves only when the value's key changes.
    if (entry.m_RefCount == 0)
    {
        m_Free.Erase(index);
        entry.m_Data = value;
        Insert(entry.m_Data, index);
    }
    else if (memcmp(&entry.m_Data, &value, sizeof(T)) != 0)
    {
        if (KeyOf(entry.m_Data) != KeyOf(value))
        {
            Erase(entry.m_Data, index);
            entry.m_Data = value;
            Insert(entry.m_Data, index);
        }
        else
            entry.m_Data = value;
    }
    ++entry.m_RefCount;
    // The first equal entry for these bits: none before it is equal, and one before it can become
    // equal only by an overwrite, which answers that entry and moves this on.
    m_LastIndex = index;
    return index;
}

template<class T>
void SharedValueIndex<T>::Release(Array& array, uint32_t index)
{
    if (index >= array.size() || array[index].m_RefCount == 0)
        return;
    if (!m_Built)
        Build(array);
    TilemapRefCountedData<T>& entry = array[index];
    if (--entry.m_RefCount != 0)
        return;
    Erase(entry.m_Data, index);
    entry.m_Data = T();
    m_Free.Insert(index);
}

template class SharedValueIndex<TileAssetReference>;
template class SharedValueIndex<SpriteReference>;
template class SharedValueIndex<Matrix4x4f>;
template class SharedValueIndex<ColorRGBAf>;

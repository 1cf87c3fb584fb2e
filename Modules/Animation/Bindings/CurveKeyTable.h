#pragma once
// Dense numbering of the distinct properties that a set of legacy clips animates. A CurveKey names
// one property by text (path below the animated root, component class, attribute, script); the
// table gives every distinct key an index, 0, 1, 2 ... in first-insertion order, so that each
// index can own one CurveTarget and each playing state one curve pointer per index.
//
// Keys do not own their texts: they point into the clips' curve records, which must outlive the
// table's use. Main thread only.
#include <cstdint>
#include "Modules/Animation/Bindings/CurveTarget.h"
#include "Runtime/Core/Containers/DynamicArray.h"

class Object;
struct RTTI;

struct CurveKey
{
    const char* path = "";
    const RTTI* type = nullptr;
    const char* attribute = "";
    // The MonoScript of a script target, null otherwise; compared by address only.
    const Object* script = nullptr;
    uint32_t hash = 0;

    // Stores XXH32(path) ^ XXH32(attribute) ^ 4 (seed 0x8f37154b); 0 and 1, which mark empty and
    // deleted slots, become 2. Call before the key is inserted or looked up.
    void ComputeHash();
};
// Hash, type, path text, attribute text, then script, in that order.
bool operator==(const CurveKey& a, const CurveKey& b);

// Open addressing with triangular probing over a power-of-two bucket count (at least 32), kept
// below half full. Nothing is ever erased: a table is filled once per clip set and rebuilt from
// scratch when the set changes.
class CurveKeyTable
{
public:
    static const uint32_t kMinBuckets = 32;

    CurveKeyTable();
    ~CurveKeyTable();
    CurveKeyTable(const CurveKeyTable&) = delete;
    CurveKeyTable& operator=(const CurveKeyTable&) = delete;

    // Empties the table and makes room for 1024 keys.
    void Init();
    // The index of an equal key already present; otherwise the key is stored with the next index
    // (the live count before the insertion). The key's hash must have been computed.
    int32_t Insert(const CurveKey& key);
    // The index of an equal key, -1 when absent.
    int32_t Find(const CurveKey& key) const;
    uint32_t GetLiveCount() const { return m_Used - m_Deleted; }
    uint32_t GetBucketCount() const { return m_BucketCount; }

    // Drops the targets whose kind is 0 and renumbers the keys to the kept positions. Does nothing
    // when the array is exactly as long as the live count (the targets are then taken as already
    // compacted, unbound entries included); an empty table empties the array.
    void CompactTargets(dynamic_array<CurveTarget>& targets);

    // Calls visit(key, index) for every live key, in bucket order.
    template<class Visitor>
    void ForEach(Visitor&& visit) const
    {
        for (uint32_t i = 0; i < m_BucketCount; ++i)
            if (m_Slots[i].key.hash > kDeletedHash)
                visit(m_Slots[i].key, m_Slots[i].index);
    }

private:
    static const uint32_t kEmptyHash = 0;
    static const uint32_t kDeletedHash = 1;
    struct Slot
    {
        CurveKey key;
        int32_t index;
    };
    // Moves every live key into `bucketCount` fresh slots.
    void Rehash(uint32_t bucketCount);
    // The smallest power of two, at least kMinBuckets, that keeps `count` keys below half of it.
    static uint32_t BucketsFor(uint32_t count);

    Slot* m_Slots = nullptr;
    uint32_t m_BucketCount = 0;
    uint32_t m_Used = 0;
    uint32_t m_Deleted = 0;
};

#pragma once
// The stored shapes of the build settings' two hash maps. Both are "map" nodes of "pair"
// elements; the engine keeps them as sorted arrays, so the transfers read into and write from
// a plain list of pairs in stored order.
#include <utility>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Transfer/SerializeTraits.h"

// A class's persistent type id as the file keeps it: a 32-bit value under the type name
// "Type*"; -1 stands for no class.
struct StoredTypeKey
{
    int32_t persistentTypeID = -1;
};

template<>
struct SerializeTraits<StoredTypeKey>
{
    static const char* GetTypeString(const StoredTypeKey*) { return "Type*"; }
    static constexpr bool kMightContainPPtr = false;
    static constexpr bool kIsBlittable = false;
    static constexpr uint64_t kMinStoredSize = 4;
    template<class TransferFunction>
    static void Transfer(StoredTypeKey& data, TransferFunction& transfer) { transfer.TransferBasicData(data.persistentTypeID); }
};

// Pairs in the order they were stored or are to be written; the transfers treat it as a map.
template<class K, class V>
struct StoredPairList
{
    typedef K key_type;
    typedef V mapped_type;
    typedef std::pair<K, V> value_type;

    dynamic_array<value_type> pairs;

    size_t size() const { return pairs.size(); }
    void clear() { pairs.clear(); }
    void insert(value_type&& pair) { pairs.push_back(std::move(pair)); }
    value_type* begin() { return pairs.begin(); }
    value_type* end() { return pairs.end(); }
};

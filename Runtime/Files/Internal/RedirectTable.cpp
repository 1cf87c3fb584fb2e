// Built with exceptions (see CMakeLists.txt): the dense hash map may throw, so every call into it
// is caught here and becomes a plain result.
#include "Runtime/Files/Internal/RedirectTable.h"
#include <cstring>
#include <new>
#include <sparsehash/dense_hash_map>
#include <xxhash.h>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/STLAllocator.h"

namespace
{
const uint32_t kKeySeed = 0x8f37154b;
// The hash map marks erased buckets with this key and unused ones with the empty key, so neither
// can be stored as a real key.
const char kErasedKey[] = "<>";

struct KeyHash
{
    size_t operator()(const core::string& key) const { return XXH32(key.data(), key.size(), kKeySeed); }
};

struct KeyEqual
{
    // Compares exact bytes, so letter case matters, and the size test keeps memcmp inside both
    // strings. KeyHash covers the same bytes, so equal keys hash alike.
    bool operator()(const core::string& a, const core::string& b) const
    {
        return a.size() == b.size() && memcmp(a.data(), b.data(), a.size()) == 0;
    }
};

typedef std::pair<const core::string, core::string> Pair;
typedef google::dense_hash_map<core::string, core::string, KeyHash, KeyEqual, stl_allocator<Pair, kMemFile>> StringMap;
} // namespace

struct RedirectTable::Map
{
    StringMap map;
    Map() : map(32)
    {
        // dense_hash_map needs its empty key before any insertion and its deleted key before any
        // erase, so both are set at construction.
        map.set_empty_key(core::string(kMemString));
        map.set_deleted_key(core::string(kErasedKey, kMemString));
    }
};

RedirectTable::RedirectTable() : m_Map(nullptr)
{
    try
    {
        m_Map = TOVAN_NEW(Map, kMemFile)();
    }
    catch (...)
    {
        ErrorString("Could not create the archive redirect table");
        // A null map is a valid state: Set, Erase and Find then answer false, and IsEmpty answers
        // true.
        m_Map = nullptr;
    }
}

RedirectTable::~RedirectTable()
{
    // An exception leaving a destructor would end the program, so it is swallowed here.
    try
    {
        TOVAN_DELETE(m_Map, kMemFile);
    }
    catch (...)
    {
    }
}

// Set, Erase and Find turn these keys away before they reach the map. "<>" has length 2 and is
// reserved; "<>a" has length 3 and is an ordinary key.
bool RedirectTable::IsReservedKey(const char* key, size_t length)
{
    return length == 0 || (length == sizeof(kErasedKey) - 1 && memcmp(key, kErasedKey, length) == 0);
}

bool RedirectTable::Set(const char* key, size_t keyLength, const char* target, size_t targetLength)
{
    if (m_Map == nullptr || IsReservedKey(key, keyLength))
        return false;
    try
    {
        core::string value(target, targetLength, kMemString);
        // Storing a key that is already present replaces its target.
        m_Map->map[core::string(key, keyLength, kMemString)] = value;
        return true;
    }
    catch (...)
    {
        ErrorString("Could not store an archive redirect: out of memory");
        return false;
    }
}

bool RedirectTable::Erase(const char* key, size_t keyLength)
{
    if (m_Map == nullptr || IsReservedKey(key, keyLength))
        return false;
    try
    {
        // The map reports how many entries it removed, so an absent key gives false. The lookup
        // key lives only for this call, hence the temporary allocator.
        return m_Map->map.erase(core::string(key, keyLength, kMemTempAlloc)) != 0;
    }
    catch (...)
    {
        return false;
    }
}

bool RedirectTable::Find(const char* key, size_t keyLength, core::string& out) const
{
    if (m_Map == nullptr || IsReservedKey(key, keyLength))
        return false;
    try
    {
        StringMap::const_iterator it = m_Map->map.find(core::string(key, keyLength, kMemTempAlloc));
        // A miss returns before out is touched, so the caller's string keeps its old content.
        if (it == m_Map->map.end())
            return false;
        out.assign(it->second.data(), it->second.size());
        return true;
    }
    catch (...)
    {
        return false;
    }
}

bool RedirectTable::IsEmpty() const
{
    return m_Map == nullptr || m_Map->map.empty();
}

#pragma once
// The archive-redirect handler's table from virtual-path keys to target paths. The hash map
// behind it needs exceptions, so it lives in one translation unit built with them; nothing here
// throws, and a failure inside (out of memory, a reserved key) is an answer of false.
// The table takes no lock: its owner guards it.
#include <cstddef>
#include "Runtime/Core/Containers/String.h"

class RedirectTable
{
public:
    RedirectTable();
    ~RedirectTable();
    RedirectTable(const RedirectTable&) = delete;
    RedirectTable& operator=(const RedirectTable&) = delete;

    // The two keys the map keeps for its empty and erased slots; they cannot be stored.
    static bool IsReservedKey(const char* key, size_t length);

    // Stores or replaces the target of a key; false for a reserved key or when memory ran out.
    bool Set(const char* key, size_t keyLength, const char* target, size_t targetLength);
    // True when the key was stored.
    bool Erase(const char* key, size_t keyLength);
    // Copies the key's target into out; false when the key is not stored.
    bool Find(const char* key, size_t keyLength, core::string& out) const;
    bool IsEmpty() const;

private:
    struct Map;
    Map* m_Map;
};

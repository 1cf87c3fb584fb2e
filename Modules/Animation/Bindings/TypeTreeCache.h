#pragma once
// One generated type tree per engine class, for binding animation attributes by field path.
// Script behaviours are never cached: every script has its own layout. Process-wide; created and
// destroyed by the animation module's start and clean-up. Main thread only.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

class Object;
class TypeTree;
struct RTTI;

class TypeTreeCache
{
public:
    TypeTreeCache();
    ~TypeTreeCache();
    TypeTreeCache(const TypeTreeCache&) = delete;
    TypeTreeCache& operator=(const TypeTreeCache&) = delete;

    // The cached tree of the class, null when none was generated yet.
    const TypeTree* Find(const RTTI* type) const;
    // The tree of the object's class, generated from this object on first use.
    const TypeTree& FindOrGenerate(Object& object);
    size_t GetCount() const { return m_Entries.size(); }

private:
    struct Entry
    {
        const RTTI* type;
        TypeTree* tree;
    };
    // Sorted by type address.
    dynamic_array<Entry> m_Entries;
};

void CreateTypeTreeCache();
void DestroyTypeTreeCache();
// Null outside the module's lifetime.
TypeTreeCache* GetTypeTreeCache();

/*
 * Keeps generated type trees in a vector sorted by type address, finds them by binary search and
 * frees them when it is destroyed. FindOrGenerate fills a gap from the object it is given, while
 * Find never generates. One process-wide instance lives between the create and destroy calls.
 */
#include "Modules/Animation/Bindings/TypeTreeCache.h"
#include <algorithm>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Transfer/TypeTree.h"

namespace
{
TypeTreeCache* s_TypeTreeCache = nullptr;
}

TypeTreeCache::TypeTreeCache() : m_Entries(kMemAnimation) {}

TypeTreeCache::~TypeTreeCache()
{
    for (Entry& entry : m_Entries)
        TOVAN_DELETE(entry.tree, kMemTypeTree);
}

const TypeTree* TypeTreeCache::Find(const RTTI* type) const
{
    const Entry* found = std::lower_bound(m_Entries.begin(), m_Entries.end(), type, [](const Entry& e, const RTTI* t) { return e.type < t; });
    return found != m_Entries.end() && found->type == type ? found->tree : nullptr;
}

const TypeTree& TypeTreeCache::FindOrGenerate(Object& object)
{
    const RTTI* type = object.GetType();
    Entry* found = std::lower_bound(m_Entries.begin(), m_Entries.end(), type, [](const Entry& e, const RTTI* t) { return e.type < t; });
    if (found != m_Entries.end() && found->type == type)
        return *found->tree;
    TypeTree* tree = TOVAN_NEW(TypeTree, kMemTypeTree)(kMemTypeTree);
    GenerateObjectTypeTree(object, *tree, kNoTransferInstructionFlags);
    // Inserting at the lower bound keeps the order both searches need. The trees are allocated one
    // by one, so a growing vector moves pointers only and references returned earlier stay valid.
    m_Entries.insert(found, Entry{type, tree});
    return *tree;
}

void CreateTypeTreeCache()
{
    // A second call keeps the existing cache and its trees.
    if (s_TypeTreeCache == nullptr)
        s_TypeTreeCache = TOVAN_NEW_ALIGNED(TypeTreeCache, kMemAnimation, 16)();
}

void DestroyTypeTreeCache()
{
    TOVAN_DELETE(s_TypeTreeCache, kMemAnimation);
    s_TypeTreeCache = nullptr;
}

TypeTreeCache* GetTypeTreeCache() { return s_TypeTreeCache; }

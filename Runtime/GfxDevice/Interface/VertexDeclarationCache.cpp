/*
 * Finds or creates the declaration for a layout, trying the committed map without a lock and then
 * the pending map under the mutex, which merging empties into the committed one.
 */
#include "Runtime/GfxDevice/Interface/VertexDeclarationCache.h"

VertexDeclaration* VertexDeclarationCache::GetVertexDeclaration(const VertexChannelLayout& layout)
{
    Map::const_iterator committed = m_Committed.find(layout);
    if (committed != m_Committed.end())
        return committed->second;

    m_Mutex.Lock();
    Map::const_iterator pending = m_Pending.find(layout);
    VertexDeclaration* declaration;
    if (pending != m_Pending.end())
        declaration = pending->second;
    else
    {
        // Created while the mutex is held, so two threads that miss on the same layout still share
        // one declaration.
        declaration = CreateVertexDeclaration(layout);
        m_Pending.emplace(layout, declaration);
    }
    m_Mutex.Unlock();
    return declaration;
}

void VertexDeclarationCache::MergePending()
{
    m_Mutex.Lock();
    m_Committed.insert(m_Pending.begin(), m_Pending.end());
    m_Pending.clear();
    m_Mutex.Unlock();
}

void VertexDeclarationCache::Clear()
{
    // Merging first lets the one loop below reach pending declarations too.
    MergePending();
    for (Map::value_type& entry : m_Committed)
        DestroyVertexDeclaration(entry.second);
    m_Committed.clear();
}

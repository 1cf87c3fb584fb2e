/*
 * Keeps one object for each distinct state description, so equal descriptions give the same
 * pointer. Lookups try a shared lock first and take the exclusive one only to create. The cache
 * owns the objects, and Clear frees them, leaving earlier pointers dangling.
 */
#include "Runtime/GfxDevice/vulkan/VKRenderStateCache.h"
#include <cstring>
#include <new>

namespace
{
// Filling by memset covers padding bytes too.
template <class Record>
Record FilledStateRecord(unsigned char byte)
{
    Record record;
    std::memset(static_cast<void*>(&record), byte, sizeof(Record));
    return record;
}
}

template <class Record, class Object>
RenderStateCache<Record, Object>::RenderStateCache()
{
    // No valid description is all 0xFE or all 0xFF bytes.
    m_Table.SetEmptyKey(FilledStateRecord<Record>(0xFE));
    m_Table.SetDeletedKey(FilledStateRecord<Record>(0xFF));
}

template <class Record, class Object>
const Object* RenderStateCache<Record, Object>::FindOrCreate(const Record& record)
{
    m_Lock.ReadLock();
    if (m_Table.HasLiveEntries())
    {
        typename Table::Position position = m_Table.FindPosition(record, HashStateKey(record));
        if (position.found != nullptr && position.found->value != nullptr)
        {
            const Object* state = position.found->value;
            m_Lock.ReadUnlock();
            return state;
        }
    }
    m_Lock.ReadUnlock();

    m_Lock.WriteLock();
    const uint32_t hash = HashStateKey(record);
    // Searched again because another thread may have added the record between the two locks.
    typename Table::Position position = m_Table.FindPosition(record, hash);
    if (position.found == nullptr)
    {
        // Growing rebuilds the buckets, so the position is found again in the new ones.
        if (m_Table.ResizeDelta(1, 0))
            position = m_Table.FindPosition(record, hash);
        Object* state = TOVAN_NEW(Object, kMemGfxDevice)();
        // Counted before the insert, so the first object gets id 1.
        state->id = uint32_t(m_Table.GetElementCount() + 1);
        std::memcpy(static_cast<void*>(&state->desc), &record, sizeof(Record));
        position.found = m_Table.Insert(position.insert, record, state);
    }
    const Object* state = position.found->value;
    m_Lock.WriteUnlock();
    return state;
}

template <class Record, class Object>
void RenderStateCache<Record, Object>::Clear()
{
    m_Lock.WriteLock();
    typename Table::Bucket* buckets = m_Table.GetBuckets();
    for (uint64_t i = 0; i < m_Table.GetBucketCount(); ++i)
        if (!m_Table.IsEmpty(buckets[i]) && !m_Table.IsDeleted(buckets[i]))
            TOVAN_DELETE(buckets[i].value, kMemGfxDevice);
    m_Table.Clear();
    m_Lock.WriteUnlock();
}

// The members are defined in this .cpp, so each record type needs its instantiation here to link.
template class RenderStateCache<GfxBlendStateDesc, VKBlendState>;
template class RenderStateCache<GfxDepthStateDesc, VKDepthState>;
template class RenderStateCache<GfxStencilStateDesc, VKStencilState>;
template class RenderStateCache<GfxRasterStateDesc, VKRasterState>;

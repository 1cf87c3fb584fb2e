#include "Runtime/GfxDevice/vulkan/VKRenderStateCache.h"
#include <cstring>
#include <new>

namespace
{
template <class Record>
Record FilledRecord(unsigned char byte)
{
    Record record;
    std::memset(static_cast<void*>(&record), byte, sizeof(Record));
    return record;
}
}

template <class Record>
RenderStateCache<Record>::RenderStateCache()
{
    // No valid description is all 0xFE or all 0xFF bytes.
    m_Table.SetEmptyKey(FilledRecord<Record>(0xFE));
    m_Table.SetDeletedKey(FilledRecord<Record>(0xFF));
}

template <class Record>
const Record* RenderStateCache<Record>::FindOrCreate(const Record& record)
{
    m_Lock.ReadLock();
    if (m_Table.HasLiveEntries())
    {
        typename Table::Position position = m_Table.FindPosition(record, HashStateKey(record));
        if (position.found != nullptr && position.found->value != nullptr)
        {
            const Record* state = position.found->value;
            m_Lock.ReadUnlock();
            return state;
        }
    }
    m_Lock.ReadUnlock();

    m_Lock.WriteLock();
    const uint32_t hash = HashStateKey(record);
    typename Table::Position position = m_Table.FindPosition(record, hash);
    if (position.found == nullptr)
    {
        // Growing rebuilds the buckets, so the position is found again in the new ones.
        if (m_Table.ResizeDelta(1, 0))
            position = m_Table.FindPosition(record, hash);
        Record* state = static_cast<Record*>(TOVAN_MALLOC_ALIGNED(kMemGfxDevice, sizeof(Record), 16));
        std::memcpy(static_cast<void*>(state), &record, sizeof(Record));
        position.found = m_Table.Insert(position.insert, record, state);
    }
    const Record* state = position.found->value;
    m_Lock.WriteUnlock();
    return state;
}

template <class Record>
void RenderStateCache<Record>::Clear()
{
    m_Lock.WriteLock();
    typename Table::Bucket* buckets = m_Table.GetBuckets();
    for (uint64_t i = 0; i < m_Table.GetBucketCount(); ++i)
        if (!m_Table.IsEmpty(buckets[i]) && !m_Table.IsDeleted(buckets[i]))
            TOVAN_FREE(kMemGfxDevice, buckets[i].value);
    m_Table.Clear();
    m_Lock.WriteUnlock();
}

template class RenderStateCache<GfxBlendStateDesc>;
template class RenderStateCache<GfxDepthStateDesc>;
template class RenderStateCache<GfxStencilStateDesc>;
template class RenderStateCache<GfxRasterStateDesc>;

/*
 * Implements the counted snapshot that the lightmap settings share with render code. Each record
 * owns its two id tables outright: setters copy what they are given, and Clone goes through the
 * same setters, so no two records share memory. The setters take no lock, so a caller must be the
 * sole holder before using them.
 */
#include "Runtime/Scene/Lightmaps/SharedLightmapData.h"
#include <cstring>
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// A private copy of exactly `count` entries, or null for none.
LightmapTextureIDs* CopyIDs(MemLabelIdentifier label, const LightmapTextureIDs* ids, size_t count)
{
    if (count == 0)
        return nullptr;
    LightmapTextureIDs* copy = static_cast<LightmapTextureIDs*>(TOVAN_MALLOC(label, count * sizeof(LightmapTextureIDs)));
    // A count without ids gives a table of zeros, not an uninitialised one.
    if (ids != nullptr)
        memcpy(copy, ids, count * sizeof(LightmapTextureIDs));
    else
        memset(copy, 0, count * sizeof(LightmapTextureIDs));
    return copy;
}
}

SharedLightmapData::SharedLightmapData(MemLabelIdentifier label) : m_Label(label) {}

SharedLightmapData::~SharedLightmapData()
{
    // Setting an empty table frees the old one and allocates nothing.
    SetLightmapTextureIDs(nullptr, 0);
    SetRealtimeLightmapTextureIDs(nullptr, 0);
}

SharedLightmapData* SharedLightmapData::Clone() const
{
    SharedLightmapData* copy = TOVAN_NEW(SharedLightmapData, m_Label)(m_Label);
    copy->m_LightmapsMode = m_LightmapsMode;
    copy->m_HasShadowMask = m_HasShadowMask;
    copy->SetLightmapTextureIDs(m_LightmapIDs, m_LightmapCount);
    copy->SetRealtimeLightmapTextureIDs(m_RealtimeIDs, m_RealtimeCount);
    return copy;
}

void SharedLightmapData::Release()
{
    // acq_rel: the last holder must see every write the others made before freeing.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        TOVAN_DELETE(this, m_Label);
}

void SharedLightmapData::SetLightmapTextureIDs(const LightmapTextureIDs* ids, size_t count)
{
    // The copy is made before the old table is freed, so ids may point into this record's own
    // table.
    LightmapTextureIDs* copy = CopyIDs(m_Label, ids, count);
    if (m_LightmapIDs != nullptr)
        TOVAN_FREE(m_Label, m_LightmapIDs);
    m_LightmapIDs = copy;
    m_LightmapCount = count;
}

void SharedLightmapData::SetRealtimeLightmapTextureIDs(const LightmapTextureIDs* ids, size_t count)
{
    LightmapTextureIDs* copy = CopyIDs(m_Label, ids, count);
    if (m_RealtimeIDs != nullptr)
        TOVAN_FREE(m_Label, m_RealtimeIDs);
    m_RealtimeIDs = copy;
    m_RealtimeCount = count;
}

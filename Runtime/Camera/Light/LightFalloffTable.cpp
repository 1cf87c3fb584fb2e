/*
 * Stores a light's 13 falloff samples and binds them to a counted kit record that lights can
 * share. New samples go through SetValues, which first binds the GI default, then copies the
 * samples and asks the light manager for the matching shared table. A bound table holds one
 * reference for its light, which Bind or the destructor gives back.
 */
#include "Runtime/Camera/Light/LightFalloffTable.h"
#include <cstring>
#include "Runtime/Core/Hash/SpookyHash.h"
#include "Runtime/Core/Modules/RealtimeGIInterface.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Memory/MemoryMacros.h"

SharedFalloffTable* SharedFalloffTable::Create(const float* samples)
{
    SharedFalloffTable* table = TOVAN_NEW(SharedFalloffTable, kMemGI)();
    table->m_Record = TOVAN_NEW_ALIGNED(FalloffKitRecord, kMemGI, 16)();
    table->m_Record->reserved[0] = 0;
    table->m_Record->reserved[1] = 0;
    memcpy(table->m_Record->samples, samples, sizeof(table->m_Record->samples));
    table->m_Record->scale = 1.0f;
    return table;
}

void SharedFalloffTable::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The defaulted destructor does not free the record, so it goes first, while m_Record can
    // still be read.
    TOVAN_DELETE(m_Record, kMemGI);
    SharedFalloffTable* self = this;
    TOVAN_DELETE(self, kMemGI);
}

Hash128 SharedFalloffTable::Hash() const
{
    return HashFalloffValues(m_Record->samples);
}

Hash128 HashFalloffValues(const float* samples)
{
    uint64_t first = 0, second = 0;
    SpookyHash::Hash128(samples, sizeof(float) * kLightFalloffSampleCount, &first, &second);
    Hash128 hash;
    hash.SetWord64(0, first);
    hash.SetWord64(1, second);
    return hash;
}

LightFalloffTable::LightFalloffTable() : m_Samples{}, m_Shared(nullptr) {}

LightFalloffTable::~LightFalloffTable()
{
    if (m_Shared != nullptr)
        m_Shared->Release();
}

LightFalloffTable::LightFalloffTable(const LightFalloffTable& other) : m_Shared(other.m_Shared)
{
    memcpy(m_Samples, other.m_Samples, sizeof(m_Samples));
    if (m_Shared != nullptr)
        m_Shared->AddRef();
}

void LightFalloffTable::Bind(SharedFalloffTable* table)
{
    // Rebinding the table already held works, because the caller's own reference keeps its count
    // at 2 or more here.
    if (m_Shared != nullptr)
        m_Shared->Release();
    m_Shared = table;
}

void LightFalloffTable::ResetToDefault()
{
    if (SharedFalloffTable* table = GetRealtimeGI().AcquireDefaultFalloffTable())
        Bind(table);
}

void LightFalloffTable::SetValues(const float* samples)
{
    // With a GI runtime present, a missing manager or a null answer below leaves the light on the
    // default, not on the table of its previous samples.
    ResetToDefault();
    memcpy(m_Samples, samples, sizeof(m_Samples));
    UpdateSharedTable();
}

void LightFalloffTable::UpdateSharedTable()
{
    LightManager* manager = GetLightManager();
    if (manager == nullptr)
        return;
    if (SharedFalloffTable* table = manager->GetOrCreateFalloffTable(m_Samples))
        Bind(table);
}

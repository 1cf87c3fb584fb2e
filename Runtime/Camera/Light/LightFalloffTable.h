#pragma once
// A light's distance falloff for realtime global illumination: 13 samples in the GI kit's input
// form, and a reference to the shared, reference-counted kit record of those samples, so that
// lights with equal tables hand the GI runtime one record. All-zero samples stand for the GI
// runtime's default falloff.
#include <atomic>
#include <cstdint>
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Memory/MemoryLabels.h"

const int kLightFalloffSampleCount = 13;

// The kit record: int32 0, int32 0, the 13 samples, then 1.0 (64 bytes).
struct alignas(16) FalloffKitRecord
{
    int32_t reserved[2];
    float samples[kLightFalloffSampleCount];
    float scale;
};
static_assert(sizeof(FalloffKitRecord) == 64, "the GI kit reads 16 words");

class SharedFalloffTable
{
public:
    // Count 1, owned by the caller.
    static SharedFalloffTable* Create(const float* samples);
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release frees the record and the table.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }
    const FalloffKitRecord& GetKitRecord() const { return *m_Record; }
    Hash128 Hash() const;

    ~SharedFalloffTable() = default;

private:
    SharedFalloffTable() = default;
    std::atomic<int32_t> m_RefCount{1};
    FalloffKitRecord* m_Record = nullptr;
};

// SpookyHash V2 (both seeds 0) of the 52 bytes of 13 samples.
Hash128 HashFalloffValues(const float* samples);

class LightFalloffTable
{
public:
    LightFalloffTable();
    ~LightFalloffTable();
    LightFalloffTable(const LightFalloffTable& other);
    LightFalloffTable& operator=(const LightFalloffTable&) = delete;

    // Binds the GI runtime's default table; without a GI runtime nothing changes. The samples stay.
    void ResetToDefault();
    void SetValues(const float* samples);
    void UpdateSharedTable();
    const float* GetSamples() const { return m_Samples; }
    SharedFalloffTable* GetSharedTable() const { return m_Shared; }
    // Null while no table is bound.
    const FalloffKitRecord* GetKitRecord() const { return m_Shared != nullptr ? &m_Shared->GetKitRecord() : nullptr; }

private:
    // Takes over a reference the caller already holds.
    void Bind(SharedFalloffTable* table);

    float m_Samples[kLightFalloffSampleCount];
    SharedFalloffTable* m_Shared;
};

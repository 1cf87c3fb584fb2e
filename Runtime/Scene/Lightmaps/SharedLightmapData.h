#pragma once
// The render side's snapshot of the lightmap settings: the mode and the GPU texture ids of every
// lightmap, already resolved. Render code holds a counted reference for a frame and reads it from
// its jobs; the owner never writes into a record that anyone else holds (it copies it first), so
// readers see a complete, unchanging snapshot without a lock.
#include <atomic>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"

struct LightmapTextureIDs
{
    uint32_t color;
    uint32_t directional;
    uint32_t shadowMask;
};

enum LightmapsMode : int32_t
{
    kNonDirectionalLightmapsMode = 0,
    kDirectionalLightmapsMode = 1,
};

class SharedLightmapData
{
public:
    explicit SharedLightmapData(MemLabelIdentifier label);
    ~SharedLightmapData();
    SharedLightmapData(const SharedLightmapData&) = delete;
    SharedLightmapData& operator=(const SharedLightmapData&) = delete;

    // A new private record (count 1) with the same label, mode, flag and tables.
    SharedLightmapData* Clone() const;
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last one frees the record and its tables.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    void SetLightmapTextureIDs(const LightmapTextureIDs* ids, size_t count);
    void SetRealtimeLightmapTextureIDs(const LightmapTextureIDs* ids, size_t count);
    const LightmapTextureIDs* GetLightmapTextureIDs() const { return m_LightmapIDs; }
    size_t GetLightmapCount() const { return m_LightmapCount; }
    const LightmapTextureIDs* GetRealtimeLightmapTextureIDs() const { return m_RealtimeIDs; }
    size_t GetRealtimeLightmapCount() const { return m_RealtimeCount; }

    int32_t m_LightmapsMode = kDirectionalLightmapsMode;
    bool m_HasShadowMask = false;

private:
    MemLabelIdentifier m_Label;
    std::atomic<int32_t> m_RefCount{1};
    LightmapTextureIDs* m_LightmapIDs = nullptr;
    size_t m_LightmapCount = 0;
    LightmapTextureIDs* m_RealtimeIDs = nullptr;
    size_t m_RealtimeCount = 0;
};

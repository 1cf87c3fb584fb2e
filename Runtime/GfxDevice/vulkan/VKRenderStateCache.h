#pragma once
// Vulkan has no objects for blend, depth, stencil and raster state: they are baked into
// pipelines. The device answers each create call with one canonical, immutable heap copy of the
// description, the same object for byte-identical descriptions for the whole life of the device,
// so the rest of the device compares states as pointers.
//
// Threads: any thread may create (the device's thread and, with graphics jobs, the job threads).
// Lookups share the read lock; an insertion takes the write lock and looks again, since another
// thread may have inserted the record between the two. A hit costs one hash, a few probes and two
// compare-exchanges on the lock word. Entries are never removed while the device lives.
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/Interface/GfxRenderStateDesc.h"
#include "Runtime/GfxDevice/vulkan/VKStateHashTable.h"
#include "Runtime/Threads/ReadWriteLock.h"

// The state objects: the interface's handle with the description it stands for.
struct VKBlendState : DeviceBlendState { GfxBlendStateDesc desc; };
struct VKDepthState : DeviceDepthState { GfxDepthStateDesc desc; };
struct VKStencilState : DeviceStencilState { GfxStencilStateDesc desc; };
struct VKRasterState : DeviceRasterState { GfxRasterStateDesc desc; };

template <class Record, class Object>
class RenderStateCache
{
public:
    RenderStateCache();
    // Frees every state object: pointers handed out earlier are invalid afterwards.
    ~RenderStateCache() { Clear(); }
    RenderStateCache(const RenderStateCache&) = delete;
    RenderStateCache& operator=(const RenderStateCache&) = delete;

    // Never null.
    const Object* FindOrCreate(const Record& record);
    void Clear();

    // For tests.
    uint64_t GetBucketCount() const { return m_Table.GetBucketCount(); }
    uint64_t GetCount() const { return m_Table.GetElementCount(); }

private:
    typedef StateHashTable<Record, Object*> Table;
    Table m_Table;
    ReadWriteLock m_Lock;
};

struct RenderStateCaches
{
    RenderStateCache<GfxBlendStateDesc, VKBlendState> blend;
    RenderStateCache<GfxDepthStateDesc, VKDepthState> depth;
    RenderStateCache<GfxStencilStateDesc, VKStencilState> stencil;
    RenderStateCache<GfxRasterStateDesc, VKRasterState> raster;
};

#pragma once
// One vertex declaration per distinct channel layout for a device's whole life, so that
// declarations compare by address. Lookups in the committed map take no lock; layouts first seen
// since the last merge wait in a pending map under a mutex. A device subclass makes and destroys
// its own declaration objects.
#include <map>
#include <cstring>
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Threads/Mutex.h"

class VertexDeclarationCache
{
public:
    VertexDeclarationCache() = default;
    virtual ~VertexDeclarationCache() = default;
    VertexDeclarationCache(const VertexDeclarationCache&) = delete;
    VertexDeclarationCache& operator=(const VertexDeclarationCache&) = delete;

    // Safe on the device's thread while other threads only read the committed map.
    virtual VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout);
    // Called where no other thread reads: moves pending declarations into the committed map.
    void MergePending();
    // Destroys every declaration once (pending ones too) and empties both maps.
    void Clear();
    // For tests: layouts made since the last merge.
    size_t GetPendingCount()
    {
        Mutex::AutoLock lock(m_Mutex);
        return m_Pending.size();
    }

protected:
    virtual VertexDeclaration* CreateVertexDeclaration(const VertexChannelLayout& layout) = 0;
    virtual void DestroyVertexDeclaration(VertexDeclaration* declaration) = 0;

private:
    struct LayoutLess
    {
        bool operator()(const VertexChannelLayout& a, const VertexChannelLayout& b) const { return memcmp(&a, &b, sizeof(a)) < 0; }
    };
    typedef std::map<VertexChannelLayout, VertexDeclaration*, LayoutLess,
                     stl_allocator<std::pair<const VertexChannelLayout, VertexDeclaration*>, kMemVertexData>> Map;

    Map m_Committed;
    Map m_Pending;
    Mutex m_Mutex;
};

#pragma once
// How destroyers of Vulkan objects tell the caches that keep their handles (descriptor sets that
// reference buffers and views, pipelines built from set layouts) to drop every entry using them.
// One process-wide registry with a listener list per event; nothing is locked: registration and
// notification are kept on one thread at a time by their callers.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

enum VKResourceEvent : uint32_t
{
    kVKEventDescriptorSetLayout = 0,   // a program's set layout being destroyed
    kVKEventBuffer = 1,                // any buffer being destroyed
    kVKEventDescriptorBuffer = 2,      // a buffer with texel, uniform or storage usage being destroyed
    kVKEventImage = 3,
    kVKEventImageView = 4,             // once for each view of an image being destroyed
    kVKEventFramesRetired = 5,         // the frame cycle retired completed frames; no handle
    kVKEventBufferView = 6,            // once for each view of a buffer being destroyed
    kVKResourceEventCount = 7
};

class VKResourceListener
{
public:
    virtual ~VKResourceListener() = default;
    virtual void OnDescriptorSetLayoutDestroyed(uint64_t layout) = 0;
    virtual void OnBufferDestroyed(uint64_t buffer) = 0;
    virtual void OnDescriptorBufferDestroyed(uint64_t buffer) = 0;
    virtual void OnImageDestroyed(uint64_t image) = 0;
    virtual void OnImageViewDestroyed(uint64_t view) = 0;
    virtual void OnFramesRetired() = 0;
    virtual void OnBufferViewDestroyed(uint64_t view) = 0;

    // Bit k: listens to event k. Set by whoever registers the listener; Unregister reads it.
    uint32_t listenMask = 0;
};

class VKResourceListenerRegistry
{
public:
    // Appends the listener to the list of every event in mask; the caller stores mask as the
    // listener's own.
    void Register(VKResourceListener* listener, uint32_t mask);
    // Removes the listener from the lists of its own mask, moving each list's last entry into its place.
    void Unregister(VKResourceListener* listener);

    void Notify0(uint64_t layout);
    void Notify1(uint64_t buffer);
    void Notify2(uint64_t buffer);
    void Notify3(uint64_t image);
    void Notify4(uint64_t view);
    void Notify5();
    void Notify6(uint64_t view);

    size_t GetListenerCount(uint32_t event) const { return m_Lists[event].size(); }

private:
    dynamic_array<VKResourceListener*> m_Lists[kVKResourceEventCount] = {
        dynamic_array<VKResourceListener*>(kMemGfxDevice), dynamic_array<VKResourceListener*>(kMemGfxDevice),
        dynamic_array<VKResourceListener*>(kMemGfxDevice), dynamic_array<VKResourceListener*>(kMemGfxDevice),
        dynamic_array<VKResourceListener*>(kMemGfxDevice), dynamic_array<VKResourceListener*>(kMemGfxDevice),
        dynamic_array<VKResourceListener*>(kMemDynamicArray)};
};

VKResourceListenerRegistry& GetResourceListenerRegistry();

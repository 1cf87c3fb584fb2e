/*
 * Keeps the process-wide state that native plug-ins reach through plain function tables: a map
 * from GUID to pointer, a list of rendering extensions, a renderer value and an event-id counter.
 * GetPluginInterfaceRegistry hands out a table that looks up and adds map entries; the graphics
 * interface stored in that map is a second table, working on the two atomics and the engine's
 * device-event callbacks. Extensions are reached in three ways: a direct broadcast, a callback
 * queued on the device, or a query that merges their answers.
 */
#include "Runtime/GfxDevice/Interface/PluginInterfaceRegistry.h"
#include <atomic>
#include <map>
#include <utility>
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"

namespace
{
const int32_t kNullRenderer = 4;
const int32_t kFirstEventId = 9;
const int32_t kQueuedExtensionEventId = 6;

std::atomic<int32_t> s_RendererForPlugins{kNullRenderer};
std::atomic<int32_t> s_EventIds{kFirstEventId};

typedef std::pair<uint64_t, uint64_t> GuidKey;

struct RenderingExtension
{
    void* library;
    RenderingExtEventFunction event;
    RenderingExtQueryFunction query;
};

int32_t GetRendererForPlugins()
{
    return s_RendererForPlugins.load(std::memory_order_acquire);
}

void AddDeviceEventCallback(PluginDeviceEventCallback callback)
{
    // A full array refuses the entry with "Callback registration failed. Increase kMaxCallback.".
    (void)GetGlobalCallbacks().gfxDeviceEvent.Register(callback);
}

void RemoveDeviceEventCallback(PluginDeviceEventCallback callback)
{
    GetGlobalCallbacks().gfxDeviceEvent.Unregister(callback);
}

int32_t ReserveEventIds(int32_t count)
{
    return s_EventIds.fetch_add(count, std::memory_order_acq_rel) + count;
}

// Filled by position, so the order here must follow the fields of PluginGraphicsInterface;
// AddDeviceEventCallback and RemoveDeviceEventCallback share a type, so swapping them would still
// compile.
PluginGraphicsInterface s_GraphicsInterface = {&GetRendererForPlugins, &AddDeviceEventCallback, &RemoveDeviceEventCallback, &ReserveEventIds};

// The map lives on the heap and is not deleted at exit, so a lookup during static destruction
// still finds it.
std::map<GuidKey, void*>& Interfaces()
{
    // Made on first use with the graphics interface in it, so plug-ins find it from the start.
    static std::map<GuidKey, void*>* s_Interfaces = []() {
        auto* interfaces = new std::map<GuidKey, void*>();
        interfaces->emplace(GuidKey(kPluginGraphicsGuid.high, kPluginGraphicsGuid.low), &s_GraphicsInterface);
        return interfaces;
    }();
    return *s_Interfaces;
}

dynamic_array<RenderingExtension>& RenderingExtensions()
{
    static dynamic_array<RenderingExtension> s_Extensions(kMemRenderer);
    return s_Extensions;
}

void* GetInterfaceByGuidHalves(uint64_t high, uint64_t low)
{
    auto found = Interfaces().find(GuidKey(high, low));
    return found != Interfaces().end() ? found->second : nullptr;
}

// The first registration of a GUID stays.
void RegisterInterfaceByGuidHalves(uint64_t high, uint64_t low, void* pointer)
{
    (void)Interfaces().emplace(GuidKey(high, low), pointer);
}

void* GetInterfaceByGuid(const PluginGuid& guid)
{
    return GetInterfaceByGuidHalves(guid.high, guid.low);
}

void RegisterInterfaceByGuid(const PluginGuid& guid, void* pointer)
{
    RegisterInterfaceByGuidHalves(guid.high, guid.low, pointer);
}

PluginInterfaceRegistry s_Registry = {&GetInterfaceByGuid, &RegisterInterfaceByGuid, &GetInterfaceByGuidHalves, &RegisterInterfaceByGuidHalves};
}

PluginInterfaceRegistry* GetPluginInterfaceRegistry()
{
    (void)Interfaces();
    return &s_Registry;
}

void SetRendererForPlugins(int32_t renderer)
{
    // The release store pairs with the acquire load in GetRendererForPlugins: a thread that sees
    // the new renderer also sees what was written before it.
    s_RendererForPlugins.store(renderer, std::memory_order_release);
}

void AddRenderingExtension(void* library, RenderingExtEventFunction event, RenderingExtQueryFunction query)
{
    if (event == nullptr && query == nullptr)
        return;
    // One of the two pointers may be null, which is why the loops below test before they call.
    // Duplicates are not filtered: an extension added twice is called twice.
    RenderingExtensions().push_back(RenderingExtension{library, event, query});
}

void BroadcastRenderingExtEvent(int32_t eventId, void* data)
{
    // The loop holds references into the array, so an event function must not add extensions while
    // it runs.
    for (const RenderingExtension& extension : RenderingExtensions())
    {
        if (extension.event != nullptr)
            extension.event(eventId, data);
    }
}

void QueueRenderingExtEventOnRenderThread(void* data)
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    for (const RenderingExtension& extension : RenderingExtensions())
    {
        if (extension.event != nullptr)
            device.InsertCustomEventCallbackAndData(reinterpret_cast<RenderPluginEventAndDataFunc>(extension.event), kQueuedExtensionEventId, data);
    }
}

bool QueryRenderingExtensions(int32_t query, int32_t mode)
{
    // The empty check matters for mode 0, which would otherwise report true because no extension
    // answered true.
    if (RenderingExtensions().empty() || mode < 0 || mode > 2)
        return false;
    bool anyTrue = false;
    // No early exit, so later extensions are asked even after a true. Answers false, true, false
    // give true in mode 1 and false in modes 0 and 2.
    for (const RenderingExtension& extension : RenderingExtensions())
    {
        if (extension.query != nullptr && extension.query(query))
            anyTrue = true;
    }
    if (mode == 1)
        return anyTrue;
    if (mode == 2)
        return false;
    return !anyTrue;
}

void ResetPluginInterfacesForTests()
{
    RenderingExtensions().clear_dealloc();
    Interfaces().clear();
    // The initialiser in Interfaces() runs once per process, so after the clear the graphics
    // interface has to be put back by hand.
    Interfaces().emplace(GuidKey(kPluginGraphicsGuid.high, kPluginGraphicsGuid.low), &s_GraphicsInterface);
}

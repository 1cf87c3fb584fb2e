#pragma once
// What native rendering plug-ins get from the engine: the interface registry handed to their
// load entry point (interfaces looked up and registered by 128-bit GUID), the graphics interface
// registered in it from the start (renderer query, device-event callbacks, event-id
// reservation), and the list of rendering extensions with the calls that reach them.
//
// Threads: registration and lookup take no lock (plug-ins load on the main thread and call the
// registry from their load entry point or later from the main thread); ReserveEventIds and the
// renderer value are atomic.
#include <cstdint>

struct PluginGuid
{
    uint64_t high;
    uint64_t low;
};

// The record handed to "TovanPluginLoad", in the plug-ins' slot order.
struct PluginInterfaceRegistry
{
    void* (*GetInterfaceByGuid)(const PluginGuid& guid);
    void (*RegisterInterfaceByGuid)(const PluginGuid& guid, void* pointer);
    void* (*GetInterfaceByGuidHalves)(uint64_t high, uint64_t low);
    void (*RegisterInterfaceByGuidHalves)(uint64_t high, uint64_t low, void* pointer);
};

typedef void (*PluginDeviceEventCallback)(int32_t eventType);

// The graphics interface, registered under kPluginGraphicsGuid.
struct PluginGraphicsInterface
{
    int32_t (*GetRendererForPlugins)();
    void (*AddDeviceEventCallback)(PluginDeviceEventCallback callback);
    void (*RemoveDeviceEventCallback)(PluginDeviceEventCallback callback);
    int32_t (*ReserveEventIds)(int32_t count);
};

const PluginGuid kPluginGraphicsGuid = {0x7cba0a9ca4ddb544ull, 0x8c5ad4926eb17b11ull};

// The registry record; the graphics interface is registered in it before the first answer.
PluginInterfaceRegistry* GetPluginInterfaceRegistry();

// The renderer announced to plug-ins (the null renderer, 4, until a device is announced).
// Written by plug-in loading's device-event dispatch.
void SetRendererForPlugins(int32_t renderer);

// Rendering extensions: the plug-ins' "TovanRenderingExtEvent" and "TovanRenderingExtQuery".
typedef void (*RenderingExtEventFunction)(int32_t eventId, void* data);
typedef bool (*RenderingExtQueryFunction)(int32_t query);

// Nothing is added when both functions are null.
void AddRenderingExtension(void* library, RenderingExtEventFunction event, RenderingExtQueryFunction query);
// Every event function, in registration order, on the calling thread.
void BroadcastRenderingExtEvent(int32_t eventId, void* data);
// Every event function through the calling thread's device, called later with event id 6 on the
// thread that owns the real device.
void QueueRenderingExtEventOnRenderThread(void* data);
// Mode 1: whether any extension answers true (all are asked); mode 2: all are asked, false;
// mode 0: true when none answers true; other modes and no extensions: false.
bool QueryRenderingExtensions(int32_t query, int32_t mode);

// Forgets the rendering extensions and interfaces other than the graphics one (tests).
void ResetPluginInterfacesForTests();

#pragma once
// Native plug-ins the game ships: shared objects loaded at run time, each registered once. The
// registry keeps one record per library (its handle and its optional entry points), calls its
// load entry point with the engine's plug-in interface registry and tells it about an existing
// graphics device. Plug-ins are never unloaded while the player runs.
//
// Threads: any thread may load or register (the scripting runtime resolves native libraries on
// managed threads); the records and the name map are guarded by one mutex, and the check for a
// handle already registered and the append happen under it together, so concurrent loads of
// one library leave one record and call its load entry point once. Calls into a plug-in that may
// touch the graphics device hold the device's thread ownership when the caller does not own it.
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

struct NativePluginRecord
{
    void* handle;
    void* setGraphicsDevice;       // "TovanSetGraphicsDevice"
    void* renderEvent;             // "TovanRenderEvent"
    void* getAudioEffectDefinitions; // "TovanGetAudioEffectDefinitions"
    void* pluginLoad;              // "TovanPluginLoad"
    void* pluginUnload;            // "TovanPluginUnload"
    void* renderingExtEvent;       // "TovanRenderingExtEvent"
    void* renderingExtQuery;       // "TovanRenderingExtQuery"
    void* shaderCompilerExtEvent;  // "TovanShaderCompilerExtEvent"
};

// What registration needs of the scripting bridge, installed by its owner. Unset members are
// skipped. Plug-ins get the graphics interface registry and register their rendering and
// shader-compiler extensions directly.
struct NativePluginServices
{
    // The scripting runtime's own library-name mapping; answers the name unchanged when it has
    // no mapping.
    core::string (*mapNativeLibraryName)(const char* name) = nullptr;
};
void SetNativePluginServices(const NativePluginServices& services);

// Registers the library (a handle already registered is ignored).
void RegisterNativePlugin(void* handle);
// Resolves, opens and registers the plug-in; answers the resolved path (the name itself when
// it did not resolve) and hands the library back (null when nothing was opened). Only a bare
// name for the system's search or a file inside the data folder's "Plugins" tree (after
// resolving ".." and links) is opened; anything else is refused with "Couldn't open".
core::string LoadNativePlugin(const char* name, void** outHandle);
void PreloadNativePlugin(const char* name);
// Every "preloadedPlugins" name of the build settings, each followed by the null-device
// notification of every plug-in registered so far. Nothing without build settings.
void LoadPreloadedPlugins();

// The device-event dispatch of the graphics device (0 initialised, 1 shut down): an
// initialisation stores the renderer for plug-ins; then every device-event callback and every
// plug-in's "TovanSetGraphicsDevice" hears of the event.
void DispatchGfxDeviceEventToPlugins(int32_t eventKind, int32_t renderer);
// Visits every plug-in's "TovanRenderEvent", in load order (the device's plug-in event walk).
void ForEachNativePluginRenderEvent(void (*visit)(void (*function)(int eventId), void* context), void* context);

// Every plug-in's "TovanRenderEvent" with the event id, in load order, each between the real
// device's plug-in event begin and end; nothing while no graphics device exists.
void DispatchPluginRenderEvent(int32_t eventId);
// The count the plug-in of that record reports through "TovanGetAudioEffectDefinitions" (its
// definitions array in *definitions); 0 past the end or without the entry point.
int32_t GetPluginAudioEffectDefinitions(size_t index, void*** definitions);
// The data folder's "Mono/MonoEmbedRuntime/x86_64/<name>" when that file exists, else the name.
// Only a bare file name is looked for there: a name with a folder in it is answered unchanged.
core::string ResolvePluginLibraryPath(const char* name);
// The system's symbol lookup in a plug-in library, unchanged.
void* LookupPluginSymbol(void* library, const char* name);

// Whether the address lies inside a native plug-in the player loaded (callbacks that scripts
// hand over are called only then). Plug-ins are never unloaded while the player runs, so an
// address accepted once stays valid.
bool IsAddressInNativePlugin(const void* address);

size_t GetNativePluginCount();
// False past the end.
bool GetNativePluginRecord(size_t index, NativePluginRecord& out);
// Forgets every record and name; the libraries stay open (tests).
void ResetNativePluginRegistryForTests();

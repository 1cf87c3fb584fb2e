/*
 * Turns a plug-in's name into a path, opens the library, looks up its optional entry points and
 * keeps them in one list of records. Loading runs from name resolution through the folder check
 * and the open to registration, which appends the record before calling into the plug-in. Later
 * device events, render events and audio queries go through those records. The list and the name
 * cache share one mutex, and the plug-in calls made here run on copied records with that mutex
 * released.
 */
#include "Runtime/Settings/NativePluginRegistry.h"
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>
#include "Platform/Linux/NativePlugins.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Callbacks/MaterialResetCallbacks.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/LibraryFileCheck.h"
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/Files/PlayerDataFolder.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/PluginInterfaceRegistry.h"
#include "Runtime/GfxDevice/Interface/ShaderCompilerExtensions.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
// The signatures under which the untyped addresses from dlsym are called. The casts are unchecked,
// so a change here must match what plug-ins export.
typedef void (*PluginLoadFunction)(void* interfaces);
typedef void (*SetGraphicsDeviceFunction)(void* device, int32_t deviceKind, int32_t event);
typedef int (*AudioEffectDefinitionsFunction)(void*** definitions);

const int32_t kDeviceEventInitialize = 0;
const int32_t kNullRenderer = 4;
const int32_t kGLES2Renderer = 8;
const int32_t kGLES3Renderer = 11;
const int32_t kGLCoreRenderer = 17;

// One remembered answer of ResolvePluginName. Unsuccessful answers are kept too, so a name is
// resolved once and later calls get the same path until the registry is reset.
struct ResolvedName
{
    core::string name;
    core::string path;
};

struct Registry
{
    // Guards both lists below. Hold it for list work and not across a call into a plug-in, which
    // may come back here to load another.
    Mutex mutex;
    dynamic_array<NativePluginRecord> records;
    dynamic_array<ResolvedName> names;
};

// Built on first use (the language guards that against concurrent first calls).
Registry& GetRegistry()
{
    static Registry s_Registry;
    return s_Registry;
}

NativePluginServices s_Services;

// dlsym answers null for a symbol it cannot find, so each entry point is optional and is tested
// before it is called. The search also covers the libraries this one depends on.
NativePluginRecord LookUpEntryPoints(void* handle)
{
    NativePluginRecord record;
    record.handle = handle;
    record.setGraphicsDevice = dlsym(handle, "TovanSetGraphicsDevice");
    record.renderEvent = dlsym(handle, "TovanRenderEvent");
    record.getAudioEffectDefinitions = dlsym(handle, "TovanGetAudioEffectDefinitions");
    record.pluginLoad = dlsym(handle, "TovanPluginLoad");
    record.pluginUnload = dlsym(handle, "TovanPluginUnload");
    record.renderingExtEvent = dlsym(handle, "TovanRenderingExtEvent");
    record.renderingExtQuery = dlsym(handle, "TovanRenderingExtQuery");
    record.shaderCompilerExtEvent = dlsym(handle, "TovanShaderCompilerExtEvent");
    return record;
}

// True when the record was appended, false when the handle was there already.
bool AppendOnce(const NativePluginRecord& record)
{
    // The loader gives the same handle for a library that is already open, so two names that lead
    // to one file meet here and the second adds nothing.
    Registry& registry = GetRegistry();
    Mutex::AutoLock lock(registry.mutex);
    for (const NativePluginRecord& existing : registry.records)
        if (existing.handle == record.handle)
            return false;
    registry.records.push_back(record);
    return true;
}

// Copied: a plug-in's entry point may load another plug-in while the list is walked.
dynamic_array<NativePluginRecord> CopyRecords()
{
    Registry& registry = GetRegistry();
    Mutex::AutoLock lock(registry.mutex);
    return registry.records;
}

// Holds the real device's thread ownership while a plug-in runs, when the caller lacks it. The
// ownership is taken through the device this thread talks to: with a render thread that is the
// client, which has the worker let go of the context first; taking the real device directly would
// make the context current here while the worker still draws with it.
class ScopedDeviceOwnership
{
public:
    ScopedDeviceOwnership()
    {
        GfxDevice* device = IsGfxDevice() ? &GetGfxDevice() : GetRealGfxDeviceUnchecked();
        // m_Device is set only when ownership was taken here. A thread that already owns the
        // device, or a run without one, leaves it null, so the destructor gives back nothing that
        // belongs to an outer scope.
        if (device != nullptr && !IsRealGfxDeviceThreadOwner())
        {
            device->AcquireThreadOwnership();
            m_Device = device;
        }
    }
    ~ScopedDeviceOwnership()
    {
        if (m_Device != nullptr)
            m_Device->ReleaseThreadOwnership();
    }
    // A copy would release the same ownership a second time.
    ScopedDeviceOwnership(const ScopedDeviceOwnership&) = delete;
    ScopedDeviceOwnership& operator=(const ScopedDeviceOwnership&) = delete;

private:
    GfxDevice* m_Device = nullptr;
};

bool IsOpenGLRenderer(int32_t renderer)
{
    return renderer == kGLES2Renderer || renderer == kGLES3Renderer || renderer == kGLCoreRenderer;
}

// Tries the cache first, then the scripting runtime's mapping, then the file search. The mapping
// and the search run with the mutex held, so registrations and look-ups on other threads wait for
// them.
core::string ResolvePluginName(const char* name)
{
    Registry& registry = GetRegistry();
    Mutex::AutoLock lock(registry.mutex);
    for (const ResolvedName& known : registry.names)
        if (known.name == name)
            return known.path;
    core::string path = s_Services.mapNativeLibraryName != nullptr ? s_Services.mapNativeLibraryName(name) : core::string(name);
    // An unchanged name means that the mapping had no entry for it or that no mapping is
    // installed; only then are the plug-in files searched.
    if (path == name)
        path = FindNativePluginPath(name);
    registry.names.push_back(ResolvedName{core::string(name), path});
    return path;
}

core::string RealPath(const char* path)
{
    // With a null buffer realpath allocates the result itself, which is why it is copied and then
    // released with free. A path that does not exist gives an empty string.
    char* resolved = realpath(path, nullptr);
    if (resolved == nullptr)
        return core::string();
    core::string result(resolved);
    free(resolved);
    return result;
}

// A bare name goes to the system's search; a path must stay inside the plug-ins tree once its
// ".." components and links are resolved. Null when the path may be opened, else why not.
const char* RefusalReason(const core::string& path)
{
    if (strchr(path.c_str(), '/') == nullptr)
        return nullptr;
    core::string target = RealPath(path.c_str());
    if (target.empty())
        return "the file cannot be found";
    core::string plugins = RealPath(JoinPath(GetPlayerDataFolder(), core::string("Plugins")).c_str());
    // The separator test keeps out sibling folders that share the prefix. With "/game/Plugins" (13
    // characters), "/game/Plugins/a.so" has '/' at index 13 and passes, while
    // "/game/PluginsOld/a.so" has 'O' there and is refused. The length test comes first so that
    // the index is inside the string, and an unresolved plug-ins folder refuses everything.
    bool inside = !plugins.empty() && target.size() > plugins.size() && strncmp(target.c_str(), plugins.c_str(), plugins.size()) == 0 &&
                  target[plugins.size()] == '/';
    return inside ? nullptr : "the path is outside the plug-ins folder";
}
} // namespace

void SetNativePluginServices(const NativePluginServices& services)
{
    s_Services = services;
}

void RegisterNativePlugin(void* handle)
{
    if (handle == nullptr)
        return;
    NativePluginRecord record = LookUpEntryPoints(handle);
    // The record is in the list before any entry point runs, so a second registration of the same
    // handle, even from inside the plug-in's own load call, ends here.
    if (!AppendOnce(record))
        return;
    GfxDevice* device = IsGfxDevice() ? &GetGfxDevice() : nullptr;
    if (record.pluginLoad != nullptr)
    {
        ScopedDeviceOwnership ownership;
        reinterpret_cast<PluginLoadFunction>(record.pluginLoad)(GetPluginInterfaceRegistry());
        // The plug-in may have changed the GL state behind the device's cache.
        if (device != nullptr && IsOpenGLRenderer(device->GetRenderer()))
            device->InvalidateState();
    }
    // Runs after the load entry point, so a plug-in has its interfaces before it hears of the
    // device. Without a device yet, it is told later by DispatchGfxDeviceEventToPlugins.
    if (device != nullptr && record.setGraphicsDevice != nullptr)
    {
        ScopedDeviceOwnership ownership;
        reinterpret_cast<SetGraphicsDeviceFunction>(record.setGraphicsDevice)(device, device->GetRenderer(), kDeviceEventInitialize);
    }
    AddRenderingExtension(handle, reinterpret_cast<RenderingExtEventFunction>(record.renderingExtEvent),
                          reinterpret_cast<RenderingExtQueryFunction>(record.renderingExtQuery));
    if (record.shaderCompilerExtEvent != nullptr)
        RegisterShaderCompilerExtension(handle, reinterpret_cast<ShaderCompilerExtEventFunction>(record.shaderCompilerExtEvent));
}

core::string LoadNativePlugin(const char* name, void** outHandle)
{
    // Cleared first, so each early return below leaves the caller with null.
    if (outHandle != nullptr)
        *outHandle = nullptr;
    if (name == nullptr || name[0] == '\0')
        return core::string();
    core::string path = ResolvePluginName(name);
    // An empty or unchanged path means nothing was found, and nothing is opened or logged. A
    // mapping from "foo" to "libfoo.so" differs from the name, has no folder, and so goes on to
    // the system's search.
    if (path.empty() || path == name)
        return path.empty() ? core::string(name) : path;
    // Checked before the open, because opening a library already runs its initialisers.
    if (const char* refusal = RefusalReason(path))
    {
        ErrorStringFormat("Couldn't open %s, error: %s", path.c_str(), refusal);
        return path;
    }
    core::string error;
    // RTLD_NOW binds every function at once, so a missing symbol fails here with a message instead
    // of at the first call.
    void* handle = OpenCheckedLibraryFile(path.c_str(), RTLD_NOW, &error);
    if (handle == nullptr)
    {
        ErrorStringFormat("Couldn't open %s, error: %s", path.c_str(), error.c_str());
        return path;
    }
    RegisterNativePlugin(handle);
    if (outHandle != nullptr)
        *outHandle = handle;
    return path;
}

void PreloadNativePlugin(const char* name)
{
    (void)LoadNativePlugin(name, nullptr);
}

void LoadPreloadedPlugins()
{
    BuildSettings* build = GetBuildSettingsPtr();
    if (build == nullptr)
        return;
    // The notifications repeat for each name, even one that failed to load. With A and then B
    // preloaded, A's device entry point gets the null device after both, B's only after its own
    // load.
    for (const core::string& name : build->preloadedPlugins)
    {
        PreloadNativePlugin(name.c_str());
        GetGlobalCallbacks().gfxDeviceEvent.Invoke(kDeviceEventInitialize);
        for (const NativePluginRecord& record : CopyRecords())
            if (record.setGraphicsDevice != nullptr)
                reinterpret_cast<SetGraphicsDeviceFunction>(record.setGraphicsDevice)(nullptr, kNullRenderer, kDeviceEventInitialize);
    }
}

void DispatchGfxDeviceEventToPlugins(int32_t eventKind, int32_t renderer)
{
    // The renderer is stored before any callback or plug-in runs, so those that ask for it during
    // the event get the new one.
    if (eventKind == kDeviceEventInitialize)
    {
        SetRendererForPlugins(renderer);
        // Materials bound to the previous device's resources are reset for the new one.
        MaterialResetCallbacks().Invoke();
    }
    GetGlobalCallbacks().gfxDeviceEvent.Invoke(eventKind);
    GfxDevice* device = GetRealGfxDeviceUnchecked();
    for (const NativePluginRecord& record : CopyRecords())
    {
        if (record.setGraphicsDevice != nullptr)
            reinterpret_cast<SetGraphicsDeviceFunction>(record.setGraphicsDevice)(device, renderer, eventKind);
    }
}

void ForEachNativePluginRenderEvent(void (*visit)(void (*function)(int eventId), void* context), void* context)
{
    // The mutex is free while visit runs, so a visitor may use the registry. Plug-ins registered
    // meanwhile are not part of this walk.
    for (const NativePluginRecord& record : CopyRecords())
    {
        if (record.renderEvent != nullptr)
            visit(reinterpret_cast<void (*)(int)>(record.renderEvent), context);
    }
}

void DispatchPluginRenderEvent(int32_t eventId)
{
    if (!IsGfxDevice())
        return;
    for (const NativePluginRecord& record : CopyRecords())
    {
        // Skipped before the begin call, so a plug-in without the entry point causes no begin and
        // end on the device.
        if (record.renderEvent == nullptr)
            continue;
        GfxDevice* device = GetRealGfxDevice();
        device->BeforePluginEvent();
        reinterpret_cast<void (*)(int)>(record.renderEvent)(eventId);
        device->AfterPluginEvent();
    }
}

int32_t GetPluginAudioEffectDefinitions(size_t index, void*** definitions)
{
    NativePluginRecord record;
    // The index counts all records, not just audio plug-ins, so a 0 does not mark the end: walk up
    // to GetNativePluginCount(). *definitions is not written here in that case.
    if (!GetNativePluginRecord(index, record) || record.getAudioEffectDefinitions == nullptr)
        return 0;
    return reinterpret_cast<AudioEffectDefinitionsFunction>(record.getAudioEffectDefinitions)(definitions);
}

core::string ResolvePluginLibraryPath(const char* name)
{
    if (name == nullptr)
        return core::string();
    // A name naming folders of its own could lead the lookup out of the runtime's folder.
    if (name[0] == '\0' || std::strchr(name, '/') != nullptr || std::strcmp(name, "..") == 0 || std::strcmp(name, ".") == 0)
        return core::string(name);
    core::string path = GetPlayerDataFolder();
    path += "/Mono/MonoEmbedRuntime/x86_64/";
    path += name;
    struct stat status;
    // stat follows links, so a link to a regular file is accepted, while a folder of that name is
    // not.
    if (stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode))
        return path;
    return core::string(name);
}

void* LookupPluginSymbol(void* library, const char* name)
{
    return dlsym(library, name);
}

size_t GetNativePluginCount()
{
    Registry& registry = GetRegistry();
    Mutex::AutoLock lock(registry.mutex);
    return registry.records.size();
}

bool GetNativePluginRecord(size_t index, NativePluginRecord& out)
{
    Registry& registry = GetRegistry();
    Mutex::AutoLock lock(registry.mutex);
    if (index >= registry.records.size())
        return false;
    // Copied out under the lock, since a reference into the array could dangle once another thread
    // appends.
    out = registry.records[index];
    return true;
}

void ResetNativePluginRegistryForTests()
{
    Registry& registry = GetRegistry();
    Mutex::AutoLock lock(registry.mutex);
    // A library registered again after this counts as new, and its load entry point is called once
    // more.
    registry.records.clear();
    registry.names.clear();
}

bool IsAddressInNativePlugin(const void* address)
{
    if (address == nullptr)
        return false;
    Dl_info info;
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr)
        return false;
    // The object that holds the address, by handle: only already-loaded objects are answered.
    void* owner = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    // A successful dlopen raises the library's reference count even with RTLD_NOLOAD. The dlclose
    // below balances it, and the library stays loaded through its earlier reference.
    if (owner == nullptr)
        return false;
    bool found = false;
    NativePluginRecord record;
    // Ends at the first match, or when the index passes the last record.
    for (size_t i = 0; !found && GetNativePluginRecord(i, record); ++i)
        found = record.handle == owner;
    dlclose(owner);
    return found;
}

/*
 * Chooses a renderer from command-line options and the build list, creates its device and holds
 * the pointers by which the engine reaches it. Options are read first, then the window's context
 * is prepared, then CreateGfxDevice runs, since the later steps read file-level state left by the
 * earlier ones. Creation passes through CreateClientGfxDevice to an installed client or to
 * CreateRealGfxDevice, and a primary device is then installed through SetGfxDevice, which runs the
 * resource callbacks. Destruction runs the release callbacks before deleting the main device.
 */
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceResourceCallbacks.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/GfxDevice/Interface/ShaderTimeValuesWriter.h"
#include <atomic>
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDeviceShared/DynamicVBO.h"
#include "Runtime/GfxDeviceShared/MeshRenderingData.h"
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/Interface/NullGfxDevice.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/GfxDevice/Interface/TextureIdMap.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
GfxDevice* s_MainDevice = nullptr;
// Each thread has its own copy, null until SetGfxDevice or SetThreadGfxDevice runs on that thread,
// so installing a device on one thread does not make GetGfxDevice usable on another.
thread_local GfxDevice* t_ThreadDevice = nullptr;
// Equals s_MainDevice after a direct install. DestroyGfxDevice clears it only in that case; a
// separate back end is left to DestroyRealGfxDevice.
GfxDevice* s_RealDevice = nullptr;
// Set by the thread taking the device over, read by any thread asking whether it owns it.
std::atomic<ThreadID> s_RealDeviceOwner{ThreadID()};
std::atomic<int32_t> s_ThreadingMode{kGfxThreadingModeDirect};
int32_t s_RequestedThreading = kGfxRequestNotForced;
// Negative means nothing is forced. Zero is a valid renderer type, so tests compare with >= 0.
int32_t s_ForcedRenderer = -1;
// Zero means no level was asked for; CreateGraphicsContextForRenderer then uses 12.
uint32_t s_RequestedGLLevel = 0;
// The window whose context start-up prepared, and whether that included the master GL context: a
// device that falls back to GL after the prepared renderer's device failed needs that context.
void* s_StartupWindow = nullptr;
bool s_MasterGLContextPrepared = false;
CreateBackEndFunction s_BackEndFactory = nullptr;
int32_t s_CreationProcessorCount = 1;
// The two Vulkan slots start as callable null objects, so they are called below without a null
// test, while createGLES, createMasterGLContext and createDeviceClient start null and are tested
// first.
constexpr GfxBackEndCreators kBackEndCreatorDefaults = {
    nullptr, NULL_HOOK(GfxBackEndCreators, createVulkan), NULL_HOOK(GfxBackEndCreators, detectVulkanSupport), nullptr,
    nullptr, nullptr, nullptr,
};
GfxBackEndCreators s_BackEndCreators = kBackEndCreatorDefaults;
const HookSlotName kBackEndCreatorsSlots[] = {
    HOOK_SLOT(GfxBackEndCreators, createGLES),
    HOOK_SLOT(GfxBackEndCreators, createVulkan),
    HOOK_SLOT(GfxBackEndCreators, detectVulkanSupport),
    HOOK_SLOT(GfxBackEndCreators, createMasterGLContext),
    HOOK_SLOT(GfxBackEndCreators, createDeviceClient),
    HOOK_SLOT(GfxBackEndCreators, createGlslProgram),
    HOOK_SLOT(GfxBackEndCreators, createVulkanProgram),
};
RegisterHookTable s_BackEndCreatorsRegistration("GfxBackEndCreators", s_BackEndCreators, kBackEndCreatorsSlots, &kBackEndCreatorDefaults);

const int32_t kLastRendererType = 22;
// Indexed by renderer type, so entries cannot be reordered or dropped. Type 21 gives "Vulkan";
// numbers without a name, such as 3, give an empty string.
const char* const kRendererNames[kLastRendererType + 1] = {
    "OpenGL", "Direct3D 9", "Direct3D 11", "", "Null", "", "", "", "OpenGL ES 2", "", "",
    "OpenGL ES 3", "PS Vita", "PS4", "Xbox One", "PSM", "Metal", "OpenGL Core", "Direct3D 12",
    "Nintendo 3DS", "Wii U", "Vulkan", "Nintendo Switch (NVN)",
};

// A null result is a refusal, not an error: CreateGfxDevice answers it by moving on to its next
// candidate.
GfxDevice* CreateDefaultBackEnd(int32_t rendererType, uint32_t)
{
    switch (rendererType)
    {
        case kGfxRendererNull:
            return CreateNullGfxDevice();
        case kGfxRendererOpenGLES20:
        case kGfxRendererOpenGLES3x:
        case kGfxRendererOpenGLCore:
            return s_BackEndCreators.createGLES != nullptr ? s_BackEndCreators.createGLES(rendererType) : nullptr;
        case kGfxRendererVulkan:
            return s_BackEndCreators.createVulkan();
        default:
            return nullptr;
    }
}

// Registered by SetGfxDevice as the renderer-type query. A thread without a device of its own gets
// the main device's type, and with neither the answer is the null renderer.
int32_t CurrentRendererType()
{
    GfxDevice* device = t_ThreadDevice != nullptr ? t_ThreadDevice : s_MainDevice;
    return device != nullptr ? device->GetRenderer() : kGfxRendererNull;
}

// The sharing goes one way: with only 2 in the list, forcing 18 passes, but with only 18 listed,
// forcing 2 fails. A count of zero matches nothing.
bool IsInBuildList(int32_t type, const GfxDeviceCreationSettings& settings)
{
    for (int32_t i = 0; i < settings.graphicsAPICount; ++i)
    {
        const int32_t listed = settings.graphicsAPIs[i];
        // Direct3D 12 builds share the shaders of Direct3D 11.
        if (listed == type || (type == 18 && listed == 2))
            return true;
    }
    return false;
}

// Writes into the player settings, so it has to run before GraphicsJobsOn reads them. An
// unrecognised value turns jobs on but leaves the job mode as it was.
void ApplyForcedGraphicsJobs(const GfxDeviceCreationSettings& settings)
{
    if (!HasCommandLineOption("force-gfx-jobs") || settings.graphicsJobs == nullptr)
        return;
    const core::string value = GetCommandLineOptionValue("force-gfx-jobs");
    if (value == "native")
    {
        *settings.graphicsJobs = true;
        if (settings.graphicsJobMode != nullptr)
            *settings.graphicsJobMode = 0;
    }
    else if (value == "legacy")
    {
        *settings.graphicsJobs = true;
        if (settings.graphicsJobMode != nullptr)
            *settings.graphicsJobMode = 1;
    }
    else if (value == "off")
        *settings.graphicsJobs = false;
    else
        *settings.graphicsJobs = true;
}

bool GraphicsJobsOn(const GfxDeviceCreationSettings& settings)
{
    return settings.graphicsJobs != nullptr && *settings.graphicsJobs;
}

uint32_t ThreadingBits(const GfxDeviceCreationSettings& settings)
{
    const int32_t processors = settings.processorCount > 1 ? settings.processorCount : 1;
    // Automatic threading needs more than one processor as well as IsHumanControllingUs; a count
    // of 0 is clamped to 1 and gives no threaded bit.
    const uint32_t automatic = IsHumanControllingUs() && processors > 1 ? kGfxCreateThreaded : 0u;
    switch (s_RequestedThreading)
    {
        case kGfxRequestThreaded: return kGfxCreateThreaded;
        case kGfxRequestNonThreaded: return 0;
        // Both bits may be set together; CreateClientGfxDevice tests the direct bit first, so no
        // client is made.
        case kGfxRequestDirect: return kGfxCreateDirect | automatic;
        default: return automatic;
    }
}

// Installs a created device as the process's device.
void InstallDevice(GfxDevice* device)
{
    SetGfxDevice(device);
    // CreateClientGfxDevice has already set this mode if it made the back end itself. The
    // installed device is then also the real one, owned by the calling thread; in other modes the
    // real pointer and owner are left alone here.
    if (GetGfxThreadingMode() == kGfxThreadingModeDirect)
    {
        SetRealGfxDevice(device);
        SetRealGfxDeviceThreadOwner(GetCurrentThreadID());
    }
    GetGraphicsCaps().FinishInitialization();
    InstallDeviceBufferRelease();
    GfxDeviceHooks& hooks = GetGfxDeviceHooks();
    if (hooks.createRenderTextureIdMap != nullptr)
        hooks.createRenderTextureIdMap();
    if (hooks.activateBackBuffer != nullptr)
        hooks.activateBackBuffer();
}

bool NeedsMasterGLContext(int32_t type)
{
    return type == kGfxRendererOpenGLES20 || type == kGfxRendererOpenGLES3x || type == kGfxRendererOpenGLCore;
}

// A GL device needs the window's master context. Start-up prepares the context of the forced or
// first usable renderer only; when that renderer's device could not be made (a Vulkan device the
// driver refused after a good probe) and selection falls back to GL, the master context is made
// here, on the creating thread, before the device that needs it. False when it cannot be had.
bool PrepareFallBackContext(int32_t type)
{
    if (!NeedsMasterGLContext(type) || s_StartupWindow == nullptr || s_MasterGLContextPrepared)
        return true;
    // Core is passed for the ES types too, because CreateGraphicsContextForRenderer has no case
    // for them and would report an unknown renderer. Success sets s_MasterGLContextPrepared, so a
    // later GL candidate does not make a second context.
    return CreateGraphicsContextForRenderer(kGfxRendererOpenGLCore, s_RequestedGLLevel, s_StartupWindow);
}

GfxDevice* CreateFallBackDevice(int32_t type, uint32_t flags)
{
    return PrepareFallBackContext(type) ? CreateClientGfxDevice(type, flags) : nullptr;
}
}

void SetBackEndFactory(CreateBackEndFunction factory) { s_BackEndFactory = factory; }
GfxBackEndCreators& GetGfxBackEndCreators() { return s_BackEndCreators; }

void SelectGraphicsApiFromCommandLine()
{
    // The first match wins: direct beats st, and st beats mt, when several are given.
    if (HasCommandLineOption("force-gfx-direct"))
        s_RequestedThreading = kGfxRequestDirect;
    else if (HasCommandLineOption("force-gfx-st"))
        s_RequestedThreading = kGfxRequestNonThreaded;
    else if (HasCommandLineOption("force-gfx-mt"))
        s_RequestedThreading = kGfxRequestThreaded;

    static const char* const kVersionedOptions[] = {
        "force-glcore32", "force-glcore33", "force-glcore40", "force-glcore41",
        "force-glcore42", "force-glcore43", "force-glcore44", "force-glcore45",
    };
    // Levels count up from 5 in table order: force-glcore32 gives 5, force-glcore41 at index 3
    // gives 8 and force-glcore45 gives 12. Reordering the table would change the levels.
    const uint32_t kFirstVersionedLevel = 5;
    bool versioned = false;
    for (uint32_t i = 0; i < sizeof(kVersionedOptions) / sizeof(kVersionedOptions[0]); ++i)
    {
        if (HasCommandLineOption(kVersionedOptions[i]))
        {
            s_ForcedRenderer = kGfxRendererOpenGLCore;
            s_RequestedGLLevel = kFirstVersionedLevel + i;
            versioned = true;
            break;
        }
    }
    // Skipped after a versioned match; otherwise force-glcore given beside force-glcore33 would
    // raise the level from 6 to 12.
    if (!versioned && (HasCommandLineOption("force-glcore") || HasCommandLineOption("force-opengl")))
    {
        s_ForcedRenderer = kGfxRendererOpenGLCore;
        s_RequestedGLLevel = 12;
    }
    // Checked last, so Vulkan overrides a GL option. The GL level stays as set and still applies
    // if selection later falls back to GL.
    if (HasCommandLineOption("force-vulkan"))
        s_ForcedRenderer = kGfxRendererVulkan;
}

int32_t GetForcedGfxRenderer() { return s_ForcedRenderer; }
void SetForcedGfxRenderer(int32_t rendererType) { s_ForcedRenderer = rendererType; }
int32_t GetRequestedGfxThreading() { return s_RequestedThreading; }
uint32_t GetRequestedGLLevel() { return s_RequestedGLLevel; }

bool CreateGraphicsContextForRenderer(int32_t rendererType, uint32_t glLevel, void* window)
{
    switch (rendererType)
    {
        case kGfxRendererOpenGLCore:
        {
            GfxDevice* device = s_MainDevice;
            // If a device exists and another thread owns it, ownership is borrowed while the
            // context is made. It is handed back before the result is examined, so failure returns
            // it too.
            const bool bracket = device != nullptr && !IsRealGfxDeviceThreadOwner();
            if (bracket)
                device->AcquireThreadOwnership();
            const bool created = s_BackEndCreators.createMasterGLContext != nullptr &&
                s_BackEndCreators.createMasterGLContext(window, glLevel != 0 ? glLevel : 12);
            if (bracket)
                device->ReleaseThreadOwnership();
            // Once true it stays true here: a failed later attempt must not hide a context that an
            // earlier call made.
            s_MasterGLContextPrepared = s_MasterGLContextPrepared || created;
            if (!created)
                PrintConsole("Failed to create valid graphics context: please ensure you meet the minimum requirements\n"
                             "E.g. OpenGL core profile 3.2 or later for OpenGL Core renderer\n");
            return created;
        }
        case kGfxRendererVulkan:
            return s_BackEndCreators.detectVulkanSupport() == 2;
        case kGfxRendererNull:
            return true;
        default:
            ErrorStringFormat("Unknown renderer %d", rendererType);
            return false;
    }
}

GraphicsContextStartResult PrepareGraphicsContextAtStart(const int32_t* graphicsAPIs, int32_t graphicsAPICount, void* window)
{
    if (graphicsAPIs == nullptr)
        return kGraphicsContextSkipped;
    s_StartupWindow = window;
    s_MasterGLContextPrepared = false;
    if (s_ForcedRenderer >= 0)
    {
        // A forced renderer gets no second chance in this step: on failure the build list is not
        // tried.
        if (CreateGraphicsContextForRenderer(s_ForcedRenderer, s_RequestedGLLevel, window))
            return kGraphicsContextReady;
        ErrorStringFormat("Forced renderer %d is not supported, exiting", s_ForcedRenderer);
        return kGraphicsContextForcedNotSupported;
    }
    for (int32_t i = 0; i < graphicsAPICount; ++i)
        if (CreateGraphicsContextForRenderer(graphicsAPIs[i], s_RequestedGLLevel, window))
            return kGraphicsContextReady;
    ErrorString("No supported renderers found, exiting");
    return kGraphicsContextNoSupportedRenderer;
}

int32_t GetGfxDeviceCreationProcessorCount() { return s_CreationProcessorCount; }

GfxDevice* CreateGfxDevice(uint32_t flags, const GfxDeviceCreationSettings& settings)
{
    ApplyForcedGraphicsJobs(settings);
    s_CreationProcessorCount = settings.processorCount > 1 ? settings.processorCount : 1;
    const bool secondary = (flags & kGfxCreateSecondaryClient) != 0;
    // A secondary client does not set up the texture id map, so the failure paths below must not
    // clean it up for one either; the installed device still relies on it.
    if (!secondary)
    {
        GetGlobalCallbacks().beforeGfxDeviceCreation.Invoke();
        TextureIdMap::Initialize();
    }
    const uint32_t working = flags | ThreadingBits(settings);
    const bool graphicsJobs = GraphicsJobsOn(settings);

    GfxDevice* device = nullptr;
    const int32_t forced = s_ForcedRenderer;
    // A forced type above the last known one is ignored, and selection goes on with the build
    // list.
    if (forced >= 0 && forced <= kLastRendererType)
    {
        LogStringFormat("Forcing GfxDevice: %s\n", GetGfxDeviceTypeName(forced));
        if (forced != kGfxRendererNull && !IsInBuildList(forced, settings))
        {
            ErrorStringFormat("Forced GfxDevice '%s' was not built from editor, shaders will not be available\n", GetGfxDeviceTypeName(forced));
            if (!HasCommandLineOption("force-gfx-without-build"))
            {
                if (!secondary)
                    TextureIdMap::Cleanup();
                return nullptr;
            }
        }
        uint32_t forcedFlags = working;
        if (!IsClientCapableRenderer(forced) || (graphicsJobs && RendererHasNativeGraphicsJobs(forced)))
            forcedFlags |= kGfxCreateDirect;
        device = CreateClientGfxDevice(forced, forcedFlags);
    }
    // Also reached when the forced device could not be made, so forcing is only a preference once
    // the build-list check has passed. A null graphicsJobs skips the list even when graphicsAPIs
    // is set.
    if (device == nullptr && settings.graphicsAPIs != nullptr && settings.graphicsJobs != nullptr)
    {
        for (int32_t i = 0; i < settings.graphicsAPICount && device == nullptr; ++i)
        {
            const int32_t type = settings.graphicsAPIs[i];
            uint32_t typeFlags = working;
            // Going direct also drops the threaded bit: flags of 4 become 2. With graphics jobs on
            // this happens to types 18 and 21, and the null renderer goes direct unless the caller
            // allowed it a client.
            if (!IsClientCapableRenderer(type) || (graphicsJobs && RendererHasNativeGraphicsJobs(type)) ||
                (type == kGfxRendererNull && (flags & kGfxCreateAllowNullClient) == 0))
                typeFlags = (working & ~uint32_t(kGfxCreateThreaded)) | kGfxCreateDirect;
            device = CreateFallBackDevice(type, typeFlags);
        }
    }
    // The last resort can use the unmodified flags, because OpenGL core is client capable and has
    // no native graphics jobs.
    if (device == nullptr)
        device = CreateFallBackDevice(kGfxRendererOpenGLCore, working);
    if (device == nullptr)
    {
        if (!secondary)
            TextureIdMap::Cleanup();
        return nullptr;
    }

    // A secondary client completes the caps but leaves the main and thread pointers alone and runs
    // no creation callbacks.
    if (secondary)
        GetGraphicsCaps().FinishInitialization();
    else
        InstallDevice(device);
    return device;
}

void SetDeviceClientFactory(CreateDeviceClientFunction factory) { InstallOrClearHook(s_BackEndCreators.createDeviceClient, factory); }
void SetCreateGlslGpuProgramFunction(CreateGlslGpuProgramFunction create) { InstallOrClearHook(s_BackEndCreators.createGlslProgram, create); }
void SetCreateVulkanGpuProgramFunction(CreateVulkanGpuProgramFunction create) { InstallOrClearHook(s_BackEndCreators.createVulkanProgram, create); }

// A null from the client factory is returned as it is, without a direct retry. The mode changes
// only after a primary back end was really made, so a failed candidate or a secondary device
// leaves it alone.
GfxDevice* CreateClientGfxDevice(int32_t rendererType, uint32_t flags)
{
    if ((flags & kGfxCreateDirect) == 0 && s_BackEndCreators.createDeviceClient != nullptr)
        return s_BackEndCreators.createDeviceClient(rendererType, flags);
    GfxDevice* device = CreateRealGfxDevice(rendererType, flags);
    if (device != nullptr && (flags & kGfxCreateSecondaryClient) == 0)
        SetGfxThreadingMode(kGfxThreadingModeDirect);
    return device;
}

GfxDevice* CreateRealGfxDevice(int32_t rendererType, uint32_t flags)
{
    // Claimed before the back end is built, so that code run during its creation on this thread
    // already counts as the owner.
    SetRealGfxDeviceThreadOwner(GetCurrentThreadID());
    // Passes gather their programs' values through the device's parameter tables.
    InstallProgramValuesWriter();
    return s_BackEndFactory != nullptr ? s_BackEndFactory(rendererType, flags) : CreateDefaultBackEnd(rendererType, flags);
}

namespace
{
// Users drop what they hold of a device going away while it is still the calling thread's device,
// whatever device the thread had set meanwhile.
void ReleaseDeviceResourcesOf(GfxDevice* device)
{
    GfxDevice* thread = t_ThreadDevice;
    t_ThreadDevice = device;
    GetGfxDeviceResourceReleaseCallbacks().Invoke();
    t_ThreadDevice = thread;
}
}

void DestroyGfxDevice()
{
    GfxDevice* device = s_MainDevice;
    if (device == nullptr)
        return;
    if (GetGfxDeviceHooks().clearVertexDeclarationCaches != nullptr)
        GetGfxDeviceHooks().clearVertexDeclarationCaches();
    // A direct device is also the real one. Leaving s_RealDevice set after the delete would make
    // DestroyRealGfxDevice delete the same object again.
    const bool alsoReal = s_RealDevice == device;
    ReleaseDeviceResourcesOf(device);
    TOVAN_DELETE(device, kMemGfxDevice);
    s_MainDevice = nullptr;
    // Only the calling thread's pointer can be cleared here; another thread that was given this
    // device has to clear its own.
    if (t_ThreadDevice == device)
        t_ThreadDevice = nullptr;
    if (alsoReal)
        s_RealDevice = nullptr;
    SetRendererTypeQuery(nullptr);
    ClearHook(GetMeshRenderingReleaseHooks().deleteDeviceBuffer);
    ResetGraphicsCapsStrings();
    TextureIdMap::Cleanup();
    GfxDeviceHooks& hooks = GetGfxDeviceHooks();
    if (hooks.destroyRenderTextureIdMap != nullptr)
        hooks.destroyRenderTextureIdMap();
}

// Returns at once after DestroyGfxDevice has taken a direct device. Otherwise it deletes the back
// end that is separate from the main device.
void DestroyRealGfxDevice()
{
    if (s_RealDevice == nullptr)
        return;
    if (GetGfxDeviceHooks().clearVertexDeclarationCaches != nullptr)
        GetGfxDeviceHooks().clearVertexDeclarationCaches();
    TOVAN_DELETE(s_RealDevice, kMemGfxDevice);
    s_RealDevice = nullptr;
}

const char* GetGfxDeviceTypeName(int32_t rendererType)
{
    if (rendererType < 0 || rendererType > kLastRendererType)
        return "Unknown device type";
    return kRendererNames[rendererType];
}

// Types outside this list, such as 0 or 15, are created direct whatever threading was requested.
bool IsClientCapableRenderer(int32_t rendererType)
{
    switch (rendererType)
    {
        case 1: case 2: case 4: case 8: case 11: case 12: case 13: case 14:
        case 16: case 17: case 18: case 20: case 21: case 22:
            return true;
        default:
            return false;
    }
}

bool RendererHasNativeGraphicsJobs(int32_t rendererType)
{
    return rendererType == 18 || rendererType == 21;
}

bool IsGfxDevice() { return s_MainDevice != nullptr; }
// Needs a device set on the calling thread, since it dereferences without a test; GetGfxDeviceRaw
// suits callers that may have none.
GfxDevice& GetGfxDevice() { return *t_ThreadDevice; }
GfxDevice* GetGfxDeviceRaw() { return t_ThreadDevice; }
GfxDevice* GetThreadOrMainGfxDevice() { return t_ThreadDevice != nullptr ? t_ThreadDevice : s_MainDevice; }

// The comparison is with the main device, not the thread's: setting the same device from another
// thread points that thread at it without running callbacks. Replacing A by B releases A's users,
// stores B, then runs creation for B. A is not deleted here.
void SetGfxDevice(GfxDevice* device)
{
    const bool changed = device != s_MainDevice;
    if (changed && s_MainDevice != nullptr)
        ReleaseDeviceResourcesOf(s_MainDevice);
    s_MainDevice = device;
    t_ThreadDevice = device;
    SetRendererTypeQuery(device != nullptr ? CurrentRendererType : nullptr);
    if (device != nullptr)
        InstallShaderTimeValuesWriter();
    else
        RemoveShaderTimeValuesWriter();
    // Comes last so that creation callbacks find the pointers, the renderer query and the time
    // values writer in place.
    if (changed && device != nullptr)
        GetGfxDeviceResourceCreationCallbacks().Invoke();
}

void SetThreadGfxDevice(GfxDevice* device) { t_ThreadDevice = device; }
GfxDevice* GetRealGfxDevice() { return s_RealDevice; }
GfxDevice* GetRealGfxDeviceUnchecked() { return s_RealDevice; }
void SetRealGfxDevice(GfxDevice* device) { s_RealDevice = device; }
int32_t CreateComputeBufferIDOnRealDevice()
{
    // With neither a real device nor one on this thread, the result is id 0.
    GfxDevice* device = s_RealDevice != nullptr ? s_RealDevice : GetGfxDeviceRaw();
    return device != nullptr ? device->CreateComputeBufferID() : ComputeBufferID(0);
}
// The release store pairs with the acquire load in the getter, so a thread that sees the new owner
// also sees what was written before the handover.
void SetRealGfxDeviceThreadOwner(ThreadID threadId) { s_RealDeviceOwner.store(threadId, std::memory_order_release); }
ThreadID GetRealGfxDeviceThreadOwner() { return s_RealDeviceOwner.load(std::memory_order_acquire); }
bool IsRealGfxDeviceThreadOwner() { return IsSameThread(GetCurrentThreadID(), GetRealGfxDeviceThreadOwner()); }
void SetGfxThreadingMode(int32_t mode) { s_ThreadingMode.store(mode, std::memory_order_release); }
int32_t GetGfxThreadingMode() { return s_ThreadingMode.load(std::memory_order_acquire); }

void GfxDeviceFinishPendingJobs()
{
    if (t_ThreadDevice != nullptr)
        t_ThreadDevice->FinishPendingJobs();
}

void GfxDeviceBeginDynamicGeometryFrame(GfxDevice& device)
{
    // Jobs have to finish before the reset, which makes buffers reusable that a pending job could
    // still be filling.
    device.FinishPendingJobs();
    device.ResetDynamicResources(DynamicVBO::BeginMainThreadFrame());
}

void GfxDeviceFrameHook()
{
    GfxDevice* device = t_ThreadDevice;
    // GfxDeviceAfterPresent tests the same property the other way round, so a device does not take
    // the frame step from both places.
    if (device == nullptr || device->SyncsAtPresent())
        return;
    GfxDeviceBeginDynamicGeometryFrame(*device);
}

void GfxDeviceAfterPresent(GfxDevice& device)
{
    if (device.SyncsAtPresent())
        GfxDeviceBeginDynamicGeometryFrame(device);
}

// The device is looked up at each release instead of being captured, so the hook stays right after
// a replacement. The releasing thread must have a device set, and DestroyGfxDevice clears the
// hook.
void InstallDeviceBufferRelease()
{
    // Render nodes hand their extra device buffers back to the calling thread's device.
    InstallHook(GetMeshRenderingReleaseHooks().deleteDeviceBuffer, [](GfxBuffer& buffer) { GetGfxDevice().DeleteGpuBuffer(&buffer); });
}

#pragma once
// Choosing, creating and holding the one graphics device. Start-up reads the device options from
// the command line (SelectGraphicsApiFromCommandLine), prepares the window's graphics context
// (CreateGraphicsContextForRenderer) and creates the device (CreateGfxDevice) at the start of
// engine graphics initialisation. The settings the choice reads come in as parameters, so this
// layer does not depend on the player's settings classes.
#include <cstdint>
#include "Runtime/GfxDevice/Interface/GpuProgram.h"
#include "Runtime/Threads/ThreadId.h"

class GfxDevice;

enum GfxDeviceCreationFlags : uint32_t
{
    kGfxCreateBackEndFlag = 1,        // handed to the back end; no back end of this player reads it
    kGfxCreateDirect = 2,             // the back end itself, no client
    kGfxCreateThreaded = 4,           // the client gets a render worker thread
    kGfxCreateSecondaryClient = 8,    // an extra client for parallel device jobs; not installed
    kGfxCreateAllowNullClient = 16,   // lets the null renderer from the build list run behind the client
};

enum GfxThreadingMode : int32_t
{
    kGfxThreadingModeDirect = 0,
    kGfxThreadingModeThreaded = 1,
    kGfxThreadingModeNonThreaded = 2,
};

enum GfxRequestedThreading : int32_t
{
    kGfxRequestDirect = 0,
    kGfxRequestThreaded = 1,
    kGfxRequestNonThreaded = 2,
    kGfxRequestNotForced = 3,
};

// What CreateGfxDevice reads of the player's settings and the machine. graphicsJobs and
// graphicsJobMode point at the player settings' fields ("force-gfx-jobs" writes them); null
// pointers mean there are no player settings. graphicsAPIs null means there are no build
// settings.
struct GfxDeviceCreationSettings
{
    const int32_t* graphicsAPIs = nullptr;
    int32_t graphicsAPICount = 0;
    bool* graphicsJobs = nullptr;
    int32_t* graphicsJobMode = nullptr;
    int32_t processorCount = 1;
};

// Makes the back end for a renderer type; the creation flags are handed through. The default
// makes the null device for type 4, asks the installed back-end creators for 8, 11, 17 and 21 and
// answers null for every other type. Tests install their own.
typedef GfxDevice* (*CreateBackEndFunction)(int32_t rendererType, uint32_t flags);
void SetBackEndFactory(CreateBackEndFunction factory);   // nullptr restores the default

typedef GfxDevice* (*CreateDeviceClientFunction)(int32_t rendererType, uint32_t flags);

// What the player's choice of back ends gives the device layer from above it: the OpenGL and
// Vulkan devices, their programs and the device client, a registered hook table with one writer
// per slot. The Vulkan slots start as null objects, no device and detection 0, which selection
// reads as "not usable".
struct GfxBackEndCreators
{
    GfxDevice* (*createGLES)(int32_t rendererType);
    GfxDevice* (*createVulkan)();
    // 2 when the Vulkan back end is usable on this machine.
    int32_t (*detectVulkanSupport)();
    // Creates the window's master OpenGL context at a GL level; true when one exists afterwards.
    bool (*createMasterGLContext)(void* window, uint32_t glLevel);
    // Devices not created direct run behind the device client (SetDeviceClientFactory).
    CreateDeviceClientFunction createDeviceClient;
    // The back ends' programs (SetCreateGlslGpuProgramFunction, SetCreateVulkanGpuProgramFunction).
    CreateGlslGpuProgramFunction createGlslProgram;
    CreateVulkanGpuProgramFunction createVulkanProgram;
};
GfxBackEndCreators& GetGfxBackEndCreators();

// Reads "force-gfx-direct", "force-gfx-st", "force-gfx-mt", "force-glcore" with its version
// suffixes, "force-opengl" and "force-vulkan" from the stored command line.
void SelectGraphicsApiFromCommandLine();
int32_t GetForcedGfxRenderer();
void SetForcedGfxRenderer(int32_t rendererType);   // "nographics" makes it 4
int32_t GetRequestedGfxThreading();
uint32_t GetRequestedGLLevel();

[[nodiscard]] bool CreateGraphicsContextForRenderer(int32_t rendererType, uint32_t glLevel, void* window);

enum GraphicsContextStartResult : int32_t
{
    kGraphicsContextReady = 0,
    kGraphicsContextSkipped,            // no build settings: nothing to prepare
    kGraphicsContextNoSupportedRenderer,
    kGraphicsContextForcedNotSupported,
};
// Start-up's renderer step, after the window is open and unless in no-graphics mode: prepares the
// context of the forced renderer, or of the first renderer of the build list that works, at the
// requested GL level. The two failures are logged ("No supported renderers found, exiting",
// "Forced renderer %d is not supported, exiting"); the player then exits with status 1.
// graphicsAPIs null means there are no build settings.
[[nodiscard]] GraphicsContextStartResult PrepareGraphicsContextAtStart(const int32_t* graphicsAPIs, int32_t graphicsAPICount, void* window);
// The forced renderer, else the build list's first that can be made, else OpenGL core. When the
// start-up step prepared another renderer's context (Vulkan, whose device then failed), a GL
// candidate first gets the window's master context, and is passed over when it cannot have one.
[[nodiscard]] GfxDevice* CreateGfxDevice(uint32_t flags, const GfxDeviceCreationSettings& settings);
// The processor count of the settings the device is being created with (1 before any): back ends
// that size their worker pools by it read it while they are created.
int32_t GetGfxDeviceCreationProcessorCount();
// Creates the device for one renderer: the back end itself with kGfxCreateDirect, else the device
// client that the threaded-device layer installs. Without an installed client every device is
// its own back end, used directly by the main thread.
[[nodiscard]] GfxDevice* CreateClientGfxDevice(int32_t rendererType, uint32_t flags);
void SetDeviceClientFactory(CreateDeviceClientFunction factory);   // nullptr removes it
[[nodiscard]] GfxDevice* CreateRealGfxDevice(int32_t rendererType, uint32_t flags);
void DestroyGfxDevice();
void DestroyRealGfxDevice();
// Lets released render-node buffers reach the device that made them (part of installing a device;
// for tests that set a device of their own).
void InstallDeviceBufferRelease();

const char* GetGfxDeviceTypeName(int32_t rendererType);
bool IsClientCapableRenderer(int32_t rendererType);
bool RendererHasNativeGraphicsJobs(int32_t rendererType);

bool IsGfxDevice();
GfxDevice& GetGfxDevice();
GfxDevice* GetGfxDeviceRaw();
GfxDevice* GetThreadOrMainGfxDevice();
void SetGfxDevice(GfxDevice* device);
void SetThreadGfxDevice(GfxDevice* device);
GfxDevice* GetRealGfxDevice();
GfxDevice* GetRealGfxDeviceUnchecked();
void SetRealGfxDevice(GfxDevice* device);
// A new compute-buffer id from the real device (the calling thread's device while there is no
// real one); ids are unique across every device of the process.
int32_t CreateComputeBufferIDOnRealDevice();
void SetRealGfxDeviceThreadOwner(ThreadID threadId);
ThreadID GetRealGfxDeviceThreadOwner();
bool IsRealGfxDeviceThreadOwner();
void SetGfxThreadingMode(int32_t mode);
int32_t GetGfxThreadingMode();
void GfxDeviceFinishPendingJobs();
// Once a presented frame, on the main thread: the device's pending geometry jobs finish, then the
// main thread's chunk numbering starts its next frame and the device's dynamic buffer begins the
// frame with the number from before that step, so its chunks and buffers are used again from the
// start instead of piling up frame after frame.
void GfxDeviceBeginDynamicGeometryFrame(GfxDevice& device);
// The player loop's per-frame device step (the frame driver's stage between the managers' frame
// updates and the LateUpdate behaviours): the step above for devices that do not sync at present.
void GfxDeviceFrameHook();
// The present path's device step: the step above for devices that sync at present.
void GfxDeviceAfterPresent(GfxDevice& device);

void ReloadGraphicsResources(uint32_t flags);
// After the device lost its resources: every skinned renderer releases its GPU skinning objects
// and buffers, then every one creates them again.
void RecreateAllGpuSkinningResources();
// Mirrors a start-and-length span within height: with a = height - start and b = a - length, the
// span becomes [max(0, min(a, b)), max(a, b)), its length clamped to zero or more.
void FlipRectVertically(int32_t& start, int32_t& length, int32_t height);

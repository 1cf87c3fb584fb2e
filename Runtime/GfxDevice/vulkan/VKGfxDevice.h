#pragma once
// The Vulkan back end of the graphics device interface, as far as the first frame needs it: the
// frame cycle (acquire, record, flush, submit, present), render targets and clears through the
// render-pass state, canonical render states, render surfaces and the back buffer, and read-back
// of the active colour target. Operations the back end does not implement yet give the device
// list's answer (VKGfxDeviceBaseOperations.inc names them).
//
// Two classes: VKGfxDeviceBase holds what recording needs (the command buffer recorded into, the
// recording mode, the render-pass state) and serves on its own as a graphics-jobs worker device;
// VKGfxDevice owns every shared Vulkan object and runs the frame cycle. Exactly one VKGfxDevice
// exists while renderer 21 is active; it is used by the thread that owns the real device, worker
// devices by the job threads that borrow them.
#include <atomic>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceBackend.h"
#include "Runtime/GfxDevice/Interface/ThreadableGfxDevice.h"
#include "Runtime/GfxDevice/Interface/RenderPassSetup.h"
#include "Runtime/GfxDevice/vulkan/VKHeaders.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/GfxDevice/vulkan/VKRenderSurface.h"
#include "Runtime/GfxDevice/vulkan/VKSwapChain.h"
#include "Runtime/Jobs/AtomicStack.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/GfxDevice/vulkan/VKGfxDeviceBaseOperations.inc"
#include "Runtime/GfxDevice/vulkan/VKGfxDeviceOperations.inc"

class FramebufferCache;
class VKBufferAllocator;
class VKBufferResource;
class VKGpuBuffer;
class VKConstantBufferSet;
class VKGraphicsState;
class VKUploadRing;
class VKMappedRangeFlushList;
class VKVertexDeclarationCache;
struct VKRenderState;
struct VKVertexDeclaration;
struct VKDynamicVBODraw;
struct Extent3D;
class VKCommandBuffer;
class ComputeProgramVK;
class VKDescriptorState;
class VKImage;
class VKImageManager;
class VKParameterTargets;
class VKPipelineCache;
class VKReleaseQueue;
class VKResourceListener;
class VKRenderPassCache;
class VKRenderPassState;
class VKTaskExecutor;
struct RenderStateCaches;
struct VKContext;
struct VKGraphicsJobData;
struct VKJobCounter;

const int32_t kGfxRendererVulkanType = 21;

enum VKRecordingMode : int32_t
{
    kVKRecordingPrimary = 0,
    kVKRecordingInsidePass = 1,
    kVKRecordingOutsidePass = 2,
    kVKRecordingNone = 3,
};

class VKGfxDeviceBase : public ThreadableGfxDevice
{
public:
    VKGfxDeviceBase(VKContext& context, FramebufferCache& framebuffers, VKRenderPassCache& passes, RenderStateCaches& states);
    ~VKGfxDeviceBase() override;

    // The device operations, by the roles VKGfxDeviceBaseOperations.inc gives them.
#define GFX_BACKEND_ROLE(name) GFX_ROLE(VKGfxDeviceBase_##name, OWN)
#include "Runtime/GfxDevice/Interface/GfxDeviceBackendOperations.inc"

    void OnDeviceCreated() override;
    bool SetShaders(const GpuProgramShaderPass& pass, const ShaderPropertySheet* properties) override;
    void SetShadersPrepared(const PassProgramValues& values) override;
    // Projection inversion and winding for the current target (see SetInvertProjectionMatrix).
    void ApplyTargetOrientation();

    // A graphics job on this worker device: it records into the job's command buffer inside the
    // main device's pass, from the main device's state and over its shared objects.
    void BeginGraphicsJob(const VKGfxDeviceBase& main, VKUploadRing& uniformRing, uint32_t uniformAlignment, const VKGraphicsJobData& job);
    void EndGraphicsJob();

    // The dynamic vertex buffer's entry: Vulkan handles, strides and offsets given directly.
    void DrawRawBuffers(VkBuffer indexBuffer, uint64_t indexOffset, const VkBuffer* vertexBuffers, const uint32_t* strides, const uint64_t* offsets,
        int streamCount, const DrawBuffersRange* ranges, int rangeCount, const VKVertexDeclaration* declaration, uint32_t neededChannels);

    // A buffer a program parameter names by its compute-buffer id, bound for reading under the
    // binding word; nothing for an id the device does not hold.
    void BindBufferParameter(uint32_t word, int32_t bufferId);
    // Textures a program's parameters name, each under its binding word with the default
    // sampler; ids without an image ready for sampling bind nothing.
    void BindTextures(const GfxTextureBinding* textures, uint32_t count);
    VKGpuBuffer* FindSharedComputeBuffer(int32_t bufferId) const;

    VKGraphicsState& GetGraphicsState() { return *m_Graphics; }
    const VKRenderState& GetRecordedState() const { return *m_Recorded; }

    // Moves the device into a recording mode (1 inside the pass, 2 outside), ending the pass or
    // the open secondary on the way.
    void EnterRecordingMode(VKRecordingMode mode);
    VKRecordingMode GetRecordingMode() const { return m_RecordingMode; }
    VKCommandBuffer* GetCurrentCommandBuffer() const { return m_Current; }
    VKRenderPassState& GetRenderPassState() { return *m_RenderPassState; }
    uint64_t GetFenceValue() const { return m_FenceValue; }
    int32_t GetSwapChainImageIndex() const { return m_ImageIndex; }

protected:
    // Worker devices are handed their command buffer by their job; the main device takes one.
    virtual VKCommandBuffer* TakeCommandBufferForRecording() { return nullptr; }
    // The command buffer work is being recorded into, recording starting (outside a pass, the
    // frame's image acquired) when there is none; null when none can be had.
    virtual VKCommandBuffer* RecordingCommandBuffer() { return m_Current; }
    void ResetDeviceState();
    // Enters the render pass and binds what the draw needs: false, recording nothing more, when
    // the draw must be dropped (no pipeline, no constant-buffer space).
    bool PrepareDraw(uint32_t topology, const uint32_t* strides, uint32_t streamCount, const VKVertexDeclaration* declaration);
    // The bound program's built-in matrices into its constant buffers: the world matrix and its
    // inverse always, the camera's only when they changed since the last draw.
    void ApplyBuiltinMatrices();
    void WriteBuiltinMatrix(uint32_t index, const Matrix4x4f& matrix);
    // Forgets what the command buffer was given: a new pass or subpass began.
    void ForgetRecordedState();
    // Binds a 16-bit index buffer unless the command buffer already has it at that offset.
    void BindIndexBuffer(VkCommandBuffer cmd, VkBuffer indexBuffer, uint64_t indexOffset);
    void BindStreams(VkBuffer indexBuffer, uint64_t indexOffset, const VkBuffer* vertexBuffers, const uint64_t* offsets, uint32_t streamCount,
        const VKVertexDeclaration* declaration, uint32_t neededChannels);
    void RecordRanges(bool indexed, const DrawBuffersRange* ranges, int rangeCount);
    void CountDraw(uint32_t topology, uint32_t elements, uint32_t vertices, uint32_t instances, bool firstOfBatch);
    // A committed chunk of the dynamic vertex buffer drawn with the current state; quads without
    // indices are drawn as two triangles each through indices written into the geometry ring.
    void RecordDynamicDraw(const VKDynamicVBODraw& draw);
    static void DrawDynamicChunk(void* device, const VKDynamicVBODraw& draw);

    VKContext& m_VKContext;
    VKCommandBuffer* m_Current = nullptr;
    VKRecordingMode m_RecordingMode = kVKRecordingNone;
    RenderStateCaches& m_States;
    VKRenderPassState* m_RenderPassState = nullptr;
    int32_t m_ImageIndex = -1;
    uint64_t m_FenceValue = 0;
    RectInt m_Viewport;
    RenderPassSetup m_FrameSetup;
    VKRenderPassCache& m_Passes;
    VKGraphicsState* m_Graphics = nullptr;
    VKRenderState* m_Recorded = nullptr;
    // Shared with the main device, which owns them.
    VKConstantBufferSet* m_ConstantBuffers = nullptr;
    dynamic_array<uint8_t> m_OverrideValues = dynamic_array<uint8_t>(kMemGfxDevice);
    // Per-frame vertex and index memory of the dynamic vertex buffer (the main device's).
    VKUploadRing* m_GeometryRing = nullptr;
    VKVertexDeclarationCache* m_Declarations = nullptr;
    VKImageManager* m_SharedImages = nullptr;
    VKParameterTargets* m_ParameterTargets = nullptr;
    VkBuffer m_DefaultVertexBuffer = VK_NULL_HANDLE;
    uint64_t m_DefaultVertexOffset = 0;
    // A worker device's own constant buffers, over the main device's uniform ring.
    VKConstantBufferSet* m_JobConstantBuffers = nullptr;
    // The bound targets as last set; a worker device starts each job with the main device's.
    RenderSurfaceBase* m_ActiveColor[kMaxColorRenderTargets] = {};
    RenderSurfaceBase* m_ActiveDepth = nullptr;
    int32_t m_ActiveColorCount = 1;
    // The main device a worker device records jobs for (null on the main device).
    const VKGfxDeviceBase* m_JobMain = nullptr;
    DynamicVBO* CreateWorkerDynamicVBO();
};

class VKGfxDevice : public VKGfxDeviceBase
{
public:
    // Use CreateVKGfxDevice.
    VKGfxDevice(VKContext& context, bool graphicsJobs, int32_t workerDeviceCount, FramebufferCache* framebuffers,
        VKRenderPassCache* passes, RenderStateCaches* states);
    ~VKGfxDevice() override;

    // The operations VKGfxDeviceOperations.inc names as the main device's own; the rest are
    // VKGfxDeviceBase's.
#define GFX_BACKEND_ROLE(name) GFX_ROLE(VKGfxDevice_##name, KEEPS)
#include "Runtime/GfxDevice/Interface/GfxDeviceBackendOperations.inc"

    const VKDescriptorState& GetComputeDescriptorState() const { return *m_ComputeDescriptors; }
    // Returns when no graphics job of this device is running; any thread may call it.
    void WaitForGraphicsJobs();
    // A worker from the pool, or a new one when every worker is busy; and its return.
    VKGfxDeviceBase* BorrowWorkerDevice();
    void ReturnWorkerDevice(VKGfxDeviceBase* worker);
    void FinishGraphicsJob(const GfxDeviceCounters& jobCounters);
    void PrepareWorkerForJob(VKGfxDeviceBase& worker, const VKGraphicsJobData& job);

    // Recreates the swap chain for the window and resets the back buffer; false when no swap
    // chain could be made (the window is 0 x 0, or the surface was refused).
    bool ResetSwapChain(const VKSwapChainDescription& description);
    void ResizeSwapChain(int32_t windowWidth, int32_t windowHeight);
    // Hands the recorded work to the executor and submits it (keeping the recording mode).
    void SubmitPendingWork();

    VKTaskExecutor& GetTaskExecutor() { return *m_Executor; }
    VKSwapChain& GetSwapChain() { return *m_SwapChain; }
    bool UsesGraphicsJobs() const { return m_GraphicsJobs; }
    uint32_t GetWorkerDeviceCount();
    VKRenderSurface& GetBackBufferColor() { return m_BackBufferColorSurface; }
    VKRenderSurface& GetBackBufferDepth() { return m_BackBufferDepthSurface; }
    VKUploadRing& GetGeometryRing() { return *m_GeometryRing; }
    VKUploadRing& GetUniformRing() { return *m_UniformRing; }
    VKVertexDeclarationCache& GetVertexDeclarationCache() { return *m_Declarations; }

private:
    VKCommandBuffer* TakeCommandBufferForRecording() override;
    VKCommandBuffer* RecordingCommandBuffer() override;
    VKCommandBuffer* TakeFrameCommandBuffer();
    VkSemaphore TakeAcquireSemaphore();
    void AcquireWhenDue();
    void AcquireNextImage();
    bool AcquireSwapChainImage();
    // The swap-chain image the frame renders into: an index, -2 once presented (the next is
    // acquired when due) or -1 when there is none to be had.
    void SetSwapChainImage(int32_t index);
    void PrepareRenderImageForFrame();
    void RetireCompletedWork();
    // The per-frame rings (dynamic geometry, constant buffers) and the list their writes are
    // flushed through when the memory is not host-coherent; and their part of a flush.
    void CreateFrameRings(const VkPhysicalDeviceLimits& limits);
    void DestroyFrameRings();
    void FlushFrameRings();
    void BuildBackBufferSetup();
    // Ends the pass (storing it) for copies recorded outside it, and sets its targets up again,
    // loading, afterwards.
    RenderPassSetup LeavePassForTransfer();
    // The two textures' images, different and both made, with a command buffer to copy in.
    bool BeginTextureCopy(TextureID source, TextureID destination, VKImage*& from, VKImage*& to);
    void ReturnToPassAfterTransfer(const RenderPassSetup& setup);
    // Resolves a multisampled image into a single-sampled one, or copies between images of one
    // sample count, of one format and size; warns and records nothing otherwise.
    void CopySurfaceImage(VKImage* from, VKImage* to);
    static void FinishForBufferRead(void* device);
    // A compute buffer under its binding word, and its counter at the next binding when asked.
    void BindComputeBuffer(int32_t id, uint32_t word, uint32_t access, bool withCounter);
    // Binds the program's pipeline and descriptor sets; false, recording nothing, without a pipeline.
    bool BeginComputeDispatch(ComputeProgramVK* program);
    void EndComputeDispatch();
    // The rectangle of the active colour target, rows from the bottom, as RGBA32 or RGBAHalf;
    // false for other formats (after the GPU work) and for rectangles reaching outside it.
    bool CopyActiveColor(int x, int y, int width, int height, dynamic_array<uint8_t>& pixels, TextureFormat& format);
    // A texture's whole image of the dimension, layer count and size from the upload's bytes.
    void UploadWholeTexture(TextureID texture, const TextureUploadDesc& upload, int32_t dimension, uint32_t layers, const Extent3D& extent);

    template <class T>
    struct Retired
    {
        uint64_t fence;
        T item;
    };
    template <class T>
    static void MoveCompleted(dynamic_array<Retired<T>>& retired, dynamic_array<T>& free, uint64_t completed);

    VKContext& m_OwnContext;
    bool m_GraphicsJobs;
    bool m_OwnsCaches;
    FramebufferCache* m_Framebuffers;
    VKRenderPassCache* m_Passes;
    VKResourceListener* m_ViewListener = nullptr;
    VKReleaseQueue* m_ReleaseQueue = nullptr;
    VKBufferAllocator* m_Buffers = nullptr;
    VKImageManager* m_Images = nullptr;
    VKPipelineCache* m_PipelineCache = nullptr;
    VKUploadRing* m_UniformRing = nullptr;
    VKMappedRangeFlushList* m_FlushList = nullptr;
    VKBufferResource* m_DefaultVertexValues = nullptr;
    VKDescriptorState* m_ComputeDescriptors = nullptr;
    // Storage images of the coming dispatch, handed back for sampling after it.
    dynamic_array<VKImage*> m_ComputeStorageImages{kMemGfxDevice};
    Mutex m_ResourceLock;
    VKSwapChain* m_SwapChain = nullptr;
    VKTaskExecutor* m_Executor = nullptr;
    VKCommandBuffer* m_Primary = nullptr;
    dynamic_array<VKCommandBuffer*> m_FreeFrameBuffers{kMemGfxDevice};
    dynamic_array<Retired<VKCommandBuffer*>> m_RetiredFrameBuffers{kMemGfxDevice};
    dynamic_array<VKCommandBuffer*> m_FreeJobBuffers{kMemGfxDevice};
    dynamic_array<Retired<VKCommandBuffer*>> m_RetiredJobBuffers{kMemGfxDevice};
    dynamic_array<VkSemaphore> m_FreeSemaphores{kMemGfxDevice};
    dynamic_array<Retired<VkSemaphore>> m_RetiredSemaphores{kMemGfxDevice};
    dynamic_array<VKGfxDeviceBase*> m_Workers{kMemGfxDevice};
    Mutex m_JobBufferLock;
    // Every worker device made (for destruction) and the idle ones; nodes of the pool are recycled.
    Mutex m_WorkerLock;
    AtomicStack m_IdleWorkers;
    AtomicStack m_FreeWorkerNodes;
    VKGfxDeviceBase* CreateWorkerDevice();
    // The idle workers and spare nodes for the pool, so that jobs returning workers allocate none.
    void CreateWorkerPool(int32_t workerCount);
    void DestroyWorkerDevices();
    // A counter of the pool (or a new one) set to count jobs, its semaphore made afresh.
    VKJobCounter* TakeJobCounter(int32_t count);
    dynamic_array<VKJobCounter*> m_FreeJobCounters{kMemGfxDevice};
    dynamic_array<Retired<VKJobCounter*>> m_RetiredJobCounters{kMemGfxDevice};
    uint32_t m_UniformAlignment = 16;
    // Jobs scheduled and not yet finished, and the semaphore the last of them posts to a waiter.
    Mutex m_JobLock;
    int32_t m_JobsInFlight = 0;
    int32_t m_JobWaiters = 0;
    Semaphore m_JobsDone;
    VKRenderSurface m_BackBufferColorSurface;
    VKRenderSurface m_BackBufferDepthSurface;
    bool m_BackBufferIsTarget = true;
    // Whether the device has a swap-chain image or will acquire one: what IsValidState answers.
    // The threaded client asks from the main thread while the render thread moves through the
    // frame, so the answer lives apart from the frame state the render thread changes step by
    // step (an image acquired, its frame target not yet started).
    std::atomic<bool> m_HasSwapChainImage{false};
};

// The device for renderer 21, or null (nothing left behind) when Vulkan cannot be had: the caller
// then tries the next renderer. Announces itself with device event 0.
GfxDevice* CreateVKGfxDevice();
VKGfxDevice* GetMainVulkanDevice();

// The screen manager's entry: prints "InitializeOrResetSwapChain %dx%d samples=1" and resets
// the main device's swap chain; false without a device or a swap chain.
bool InitializeOrResetSwapChain(const VKSwapChainDescription& description);

// The sample count a swap-chain reset gets: 1 below 2; with the adapter quirk 1; the count when
// supported; 4 for an unsupported 2 when 4 is; else halved until supported.
int32_t ChooseSwapChainSampleCount(int32_t requested, VkSampleCountFlags supported, bool quirk);

#pragma once
// The device client: the GfxDevice the main thread holds unless the device is created direct. It
// stands in for the real back end and carries out each operation by one fixed rule: write it as a
// command for the render worker (while serializing, or while threaded), call the real device on
// the calling thread, answer from state it keeps itself, or take the real device over for the
// call (operations whose commands are not written yet).
//
// Serializing is on while a worker thread owns the real device and off while the calling thread
// holds it (AcquireThreadOwnership .. ReleaseThreadOwnership). One client is used by one thread
// at a time; only that thread writes its command stream. Other threads reach the worker only
// through the GPU-program request queue (CreateGpuProgram).
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClientInstall.h"
#include "Runtime/Threads/ThreadId.h"

class ClientDynamicVBO;
class GfxCommandStream;
class GfxDeviceWorker;
struct ClientRecordingState;
struct ClientRenderSurface;
class ThreadableGfxDevice;
struct ClientStateCaches;
struct ClientStateObject;
class StagingBudget;

// The state and generated forwarding of every operation; GfxDeviceClient overrides the ones with
// a rule of their own.
class GfxDeviceClientBase : public GfxDevice
{
public:
    GfxDeviceClientBase(uint32_t flags, uint32_t liveStreamSize);
    ~GfxDeviceClientBase() override;

#define GFX_CLIENT_FORWARD(kind, ret, name, params, args) ret name params override;
#define GFX_API(kind, ret, name, params, args) GFX_CLIENT_FORWARD(kind, ret, name, params, args)
#include "Runtime/GfxDevice/Interface/GfxDeviceApi.inc"
#undef GFX_API
#undef GFX_CLIENT_FORWARD

    void SetRealDevice(GfxDevice* real);
    GfxDevice* GetRealDevice() const { return m_Real; }
    GfxDeviceWorker& GetWorker() { return *m_Worker; }
    GfxCommandStream* GetLiveStream() const { return m_LiveStream; }
    // The live stream, or the display-list stream while a recording is open.
    GfxCommandStream* GetCurrentStream() const { return m_CurrentStream; }
    bool IsThreaded() const { return m_Threaded; }
    // A client a job thread records into (kGfxCreateSecondaryClient): it writes a chunked stream
    // that the main client's worker executes in place of one command of the main stream.
    bool IsSecondary() const { return m_Secondary; }
    // Shares the main client's worker and real device (secondary clients only).
    void AttachToMainClient(GfxDeviceClientBase& main);
    // Starts the chunked stream empty again, its blocks back in the pool (secondary clients only).
    void ResetSecondaryStream();
    // Where the release commands of a destroyed secondary client go: the main client's stream.
    void RedirectCurrentStream(GfxCommandStream* stream) { m_CurrentStream = stream; }
    bool IsSerializing() const { return m_Serializing; }
    ClientRecordingState& GetActiveRecordingState() { return *m_ActiveState; }

    // Writing commands (client thread only).
    void BeginCommand(uint32_t id);
    void EndCommand(uint32_t after);
    // Writes a command without payload into the live stream whatever the current stream is.
    void WriteLiveCommand(uint32_t id, uint32_t after);
    void MarkNotCacheable();
    bool ShouldQueue(uint32_t rule) const;
    // Bulk data after a command's fixed fields: by address when handed over, streamed in chunks
    // when larger than half the ring, else copied inline; publishes.
    void WriteBulkData(const void* data, uint32_t size, bool handedOver);
    // A staging block (StagingBlocks.h) handed to the worker after a command's fixed fields, when
    // TravelsAsStagingBlock holds for the current stream; publishes, then waits while the worker
    // holds more than half a ring of such blocks. A null block is sent as such.
    void WriteStagingBlock(void* block);

    template<class R, class... Params, class... Args>
    R Forward(R (GfxDevice::*operation)(Params...), Args&&... args);

protected:
    RenderSurfaceBase* AllocateClientSurfaceRecord(bool color);
    void PointAtRealBackBuffers();

    uint32_t m_Flags;
    bool m_Secondary;
    bool m_Threaded;
    bool m_Serializing;
    GfxDevice* m_Real = nullptr;
    ThreadableGfxDevice* m_RealThreadable = nullptr;
    GfxCommandStream* m_LiveStream = nullptr;
    GfxCommandStream* m_CurrentStream = nullptr;
    GfxDeviceWorker* m_Worker = nullptr;
    StagingBudget* m_StagingBudget = nullptr;  // threaded main clients
    int32_t m_OwnershipNesting = 0;
    // [0] the live stream's, [1] display-list recording's.
    ClientRecordingState* m_RecordingStates[2] = {};
    ClientRecordingState* m_ActiveState = nullptr;
    int32_t m_RecordingDepth = 0;
};

class GfxDeviceClient final : public GfxDeviceClientBase
{
public:
    // flags: the creation flags (kGfxCreateThreaded gives the live stream of liveStreamSize bytes).
    GfxDeviceClient(uint32_t flags, uint32_t liveStreamSize);
    ~GfxDeviceClient() override;

    DeviceBlendState* CreateBlendState(const GfxBlendStateDesc& desc) override;
    DeviceDepthState* CreateDepthState(const GfxDepthStateDesc& desc) override;
    DeviceStencilState* CreateStencilState(const GfxStencilStateDesc& desc) override;
    DeviceRasterState* CreateRasterState(const GfxRasterStateDesc& desc) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetStencilRefOrBits(int bits) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override { return m_SRGBWrite; }
    void SetWireframe(bool wire) override;
    bool GetWireframe() override { return m_Wireframe; }
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() override { return m_Viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() override { return m_ScissorEnabled == 1; }
    RectInt GetScissorRect() override { return m_ScissorRect; }
    void SetTextures(int stage, int count, const GfxTextureBinding* textures) override;
    void SetTextureSamplers(int stage, int count, const GfxSamplerBinding* samplers) override;
    GpuProgram* CreateGpuProgram(int programType, const uint8_t* compiled, uint32_t compiledSize, CreateGpuProgramOutput& output) override;
    bool SetShadersMainThread(const GpuProgramShaderPass& pass, const ShaderPropertySheet* properties, const ShaderPropertySheet* globalProperties) override;
    bool IsShaderActive(int stage) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout) override;
    void AfterPendingJobsFinished() override;
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* ranges, int rangeCount,
                     VertexDeclaration* declaration) override;
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount, GfxBuffer* argsBuffer, uint32_t argsOffset,
                             int topology, VertexDeclaration* declaration) override;
    bool CaptureScreenshot(int x, int y, int width, int height, uint8_t* rgba) override;
    void ImmediateEnd() override;
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    void PresentFrameWithSync(int syncInterval) override;
    int GetPresentTiming() override;
    uint32_t InsertCpuFence() override;
    uint32_t GetNextCpuFence() override;
    void WaitOnCpuFence(uint32_t fence) override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;
    void SynchronizeStats() override;
    void BeginFrameStats() override;
    void EndFrameStats() override;
    void SaveFrameStats() override;
    void RestoreFrameStats() override;
    void DeleteTexture(TextureID texture) override;
    void SetComputeProgram(ComputeProgramHandle program) override;
    void DispatchComputeProgram(ComputeProgramHandle program, uint32_t x, uint32_t y, uint32_t z) override;
    void DispatchComputeProgramIndirect(ComputeProgramHandle program, ComputeBufferID args, uint32_t offset) override;
    void* GetNativeVertexBufferPointer(GfxBuffer* buffer) override;
    void* GetNativeIndexBufferPointer(GfxBuffer* buffer) override;
    void* GetNativeComputeBufferPointer(ComputeBufferID buffer) override;
    void SetMaxQueuedFrames(int frames) override;
    void SetInvertCulling(bool invert) override;
    void SetForceCullMode(int cullMode) override;
    void SetDepthBias(float bias, float slopeBias) override;
    void GetDepthBias(float& bias, float& slopeBias) override { GfxDevice::GetDepthBias(bias, slopeBias); }
    void SetSinglePassStereo(int mode) override;
    bool SyncsAtPresent() override;
    bool IsValidState() override;
    bool HandleInvalidState() override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void UpdateConstantBuffer(int id, int size, const void* data) override;
    void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size, size_t offset) override;

    // Geometry jobs (ClientGeometryJobs.cpp): the worker schedules them on the real device and the
    // client waits for the fence, which the caller's completion function receives on its thread.
    JobFence ScheduleGeometryJobs(GeometryJobFunc function, GeometryJobInstruction* descriptors, uint32_t count) override;
    void ScheduleDynamicVBOGeometryJobs(DynamicVBOGeometryJobFunc function, DynamicVBOGeometryJobDoneFunc done, DynamicVBOGeometryJobEntry* entries,
                                        uint32_t count, int topology, DynamicVBOChunk& chunk) override;

    // GPU skinning (ClientSkinning.cpp): the client hands out its own skinning objects, and the
    // worker runs the real device's skinning with the device objects of the client's records.
    // Compute skinning runs the base device's operation on the client, whose compute commands go
    // to the worker like any other.
    GpuSkinningInfo* CreateGpuSkinningInfo() override;
    void DeleteGpuSkinningInfo(GpuSkinningInfo* info) override;
    void SkinOnGpu(GpuSkinningInfo* info, SkinPoseData* pose) override;
    void UpdateSkinSourceData(const VertexStreamSource& source, GfxBuffer* skinBuffer, GpuSkinningInfo* info, GfxBuffer* destination,
                              uint32_t vertexCount, int bonesPerVertex, uint32_t channelMask, bool executeNow) override;
    void SkinOnGpuWithCompute(GfxBuffer* source, GfxBuffer* skinBuffer, GfxBuffer* poseBuffer, GfxBuffer* destination, uint32_t vertexCount,
                              int bonesPerVertex, uint32_t channelMask) override;

    // Compute, read-backs, grabs and region copies (ClientCompute.cpp).
    void GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size, size_t offset) override;
    bool ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destinationX, int destinationY) override;
    ComputeProgramHandle CreateComputeProgram(const ComputeProgramCode& code) override;
    void DestroyComputeProgram(ComputeProgramHandle& program) override;
    void ResolveComputeProgramResources(ComputeProgramHandle program, ComputeKernelResources& kernel, bool update) override;
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, ComputeConstantBufferSet& buffers) override;
    void DestroyComputeConstantBuffers(ComputeConstantBufferSet& buffers) override;
    void UpdateComputeConstantBuffers(ComputeConstantBufferSet& buffers) override;
    void UpdateComputeResources(const ComputeResourceBindings& bindings) override;
    void SetComputeUniform(ComputeProgramHandle program, const ComputeUniformDesc& uniform, size_t size, const void* data) override;
    // Per-draw property values travel as a copy of the sheet: callers refill or drop their sheet
    // right after the call (ClientStateAndPasses.cpp).
    void SetShaderPropertiesShared(const ShaderPropertySheet* properties) override;
    void SetShaderPropertiesCopied(const ShaderPropertySheet* properties) override;
    // Parallel device jobs (ClientAsyncJobs.cpp).
    void ExecuteAsync(int count, GfxAsyncJobFunc function, GfxDeviceAsyncContext** contexts, void* userData, const JobFence& dependency) override;
    // Writes the state a job starts from, or the main client returns to, whatever was sent before.
    void ResendContextState();
    // Dynamic batching (ClientDynamicBatching.cpp).
    void BeginDynamicBatching(uint32_t channelMask, uint32_t drawStride, uint32_t vertexStride, VertexDeclaration* declaration, uint32_t maxVertices,
                              uint32_t maxIndices, int topology) override;
    void DynamicBatchMesh(const DynamicBatchSource& source, const Matrix4x4f& transform, uint32_t baseVertex, uint32_t vertexCount,
                          const uint16_t* indices, uint32_t indexCount) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width, int height) override;
    void CopyTextureRegion(const TextureCopyRegion& region) override;
    // Operations that answer through the caller's memory are written only into the live stream,
    // where the client waits for the worker.
    bool WritesAnsweredCommand() const;

    // Render targets and surfaces: the client answers the target queries from its own copy.
    void Clear(uint32_t clearFlags, const float* color, float depth, uint32_t stencil) override;
    void SetRenderTargetsImpl(const RenderSurfaceSetup& setup) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() override;
    int GetActiveRenderTargetCount() override;
    int GetActiveRenderSurfaces(RenderSurfaceHandle* colors, RenderSurfaceHandle* depth) override;
    int GetActiveRenderTargetWidth() override;
    int GetActiveRenderTargetHeight() override;
    bool IsRenderingToBackBuffer() override;
    RenderSurfaceHandle GetBackBufferColorSurface() override;
    RenderSurfaceHandle GetBackBufferDepthSurface() override;
    void SetBackBufferSurfaces(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    void OnContextActivated() override;
    void BeforeDrawCall() override;
    size_t GetRenderSurfaceSize(bool color) override;
    RenderSurfaceBase* AllocRenderSurface(bool color) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override;
    bool CreateColorSurfacePlatform(RenderSurfaceBase* surface, int format) override;
    bool CreateDepthSurfacePlatform(RenderSurfaceBase* surface, int depthFormat) override;
    void AliasRenderSurface(TextureID oldTexture, RenderSurfaceBase* surface) override;
    void DiscardContents(RenderSurfaceHandle& surface) override;
    void SetSurfaceLoadAction(int action) override;
    void SurfaceResolveHook(RenderSurfaceHandle surface) override;
    void* GetNativeRenderBufferPointer(RenderSurfaceHandle surface) override;
    RenderSurfaceHandle CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int depth, int dimension, int format,
                                                 uint32_t createFlags) override;
    RenderSurfaceHandle CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, int depth, int dimension, int format,
                                                 uint32_t createFlags) override;
    void DestroyRenderSurface(RenderSurfaceHandle& surface) override;

    // State reset, matrices, context copies and render passes.
    void InvalidateState() override;
    void SetInvertProjectionMatrix(bool invert) override;
    void SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType) override;
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void UpdateViewProjectionMatrix() override;
    const Matrix4x4f& GetWorldViewMatrix() override;
    const Matrix4x4f& GetWorldMatrix() override;
    const Matrix4x4f& GetViewMatrix() override;
    const Matrix4x4f& GetProjectionMatrix() override;
    const Matrix4x4f& GetDeviceProjectionMatrix() override;
    void CopyContextDataFrom(GfxDevice& other) override;
    // The context is the client's own copy: saving and restoring it never reaches the real device.
    void SaveContextData(GfxContextData& data) override { GfxDevice::SaveContextData(data); }
    void RestoreContextData(const GfxContextData& data) override { GfxDevice::RestoreContextData(data); }
    int GetDeviceLevel() override;
    void BeginRenderPassImpl(const RenderPassSetup& setup) override;
    void NextSubPassImpl() override;
    void EndRenderPassImpl() override;

    // Uploads, GPU buffers and the dynamic vertex buffer.
    void UploadTexture2D(TextureID texture, const TextureUploadDesc& upload) override;
    void UploadTextureSubData2D(TextureID texture, const TextureSubUploadDesc& upload) override;
    void UploadTextureCube(TextureID texture, const TextureUploadDesc& upload) override;
    void UploadTexture3D(TextureID texture, const TextureUploadDesc& upload) override;
    void UploadTexture2DArray(TextureID texture, const TextureUploadDesc& upload) override;
    void UploadTextureCubeArray(TextureID texture, const TextureUploadDesc& upload) override;
    void UploadSparseTextureTile(TextureID texture, const SparseTextureTile& tile) override;
    GfxBuffer* CreateGpuBuffer(const GfxBufferDesc& desc, const void* initialData, uint32_t flags) override;
    void UpdateGpuBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteGpuBuffer(GfxBuffer* buffer) override;
    DynamicVBO* CreateDynamicVBO() override;

    // Display lists.
    bool BeginRecording() override;
    bool EndRecording(DisplayList** outList, const ShaderPropertySheet* properties) override;

    uint32_t GetPresentCounter() const { return m_PresentCounter; }
    bool IsPresentOutstanding() const { return m_PresentOutstanding; }

private:
    bool IsCollectingStats() const;
    void MovePatchesIntoRecording(uint64_t blockOffset, uint32_t size, uint32_t streamPosition);
    void UploadTexture(uint32_t command, TextureID texture, const TextureUploadDesc& upload, uint64_t dataSize,
                       void (GfxDevice::*operation)(TextureID, const TextureUploadDesc&));
    bool RefuseStreamCount(const char* operation, int streamCount, int rangeCount);
    void WriteStreams(const VertexStreamSource* streams, int streamCount);
    static void RealStreams(const VertexStreamSource* streams, int streamCount, VertexStreamSource* real);
    void* FindOrCreateState(int kind, const void* description, uint32_t size, uint32_t command);
    // Nothing for a sheet without values; the real call while not serializing, else a copy.
    void SetShaderProperties(uint32_t command, void (GfxDevice::*direct)(const ShaderPropertySheet*), const ShaderPropertySheet* properties);

    ClientStateCaches* m_States;
    RectInt m_Viewport;
    RectInt m_ScissorRect;
    int32_t m_ScissorEnabled = -1;
    bool m_Wireframe = false;
    bool m_SRGBWrite = false;
    // The bound targets as the caller set them (client records).
    RenderSurfaceBase* m_ActiveColor[8] = {};
    RenderSurfaceBase* m_ActiveDepth = nullptr;
    int32_t m_ActiveColorCount = 1;
    uint32_t m_LastCpuFence = 0;
    uint32_t m_PresentCounter = 0;
    bool m_PresentOutstanding = false;
    // The flattened sheet on its way into the stream, kept to avoid an allocation per draw.
    dynamic_array<uint8_t> m_SheetScratch = dynamic_array<uint8_t>(kMemGfxThread);
};

// Creates the device for a renderer the way device creation asks (direct, threaded client or
// client without worker); installed by InstallGfxDeviceClient.
[[nodiscard]] GfxDevice* CreateGfxDeviceClient(int32_t rendererType, uint32_t flags);
// The ring size of a threaded client's live stream (8 MB); tests shrink it.
void SetGfxDeviceClientRingSize(uint32_t bytes);

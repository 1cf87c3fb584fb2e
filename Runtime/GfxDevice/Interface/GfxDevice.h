#pragma once
// The one abstract graphics device through which the engine renders. Back ends (the null device,
// the OpenGL and Vulkan devices, the threaded client) derive from it and declare every operation
// from the same list, each by the role its own list gives it (GfxDeviceBackend.h); the base keeps
// the state every back end shares and gives most operations a default body.
//
// The virtual operations are generated from GfxDeviceApi.inc in slot order; the destructor takes
// the first two slots. A device is used only by the thread that owns it.
#include <cstdint>
#include "Runtime/GfxDeviceShared/DynamicVBO.h"
#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStats.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/Interface/GeometryJobs.h"
#include "Runtime/GfxDevice/Interface/SinglePassStereoSupport.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/MatrixInverseCache.h"
#include "Runtime/Memory/MemoryLabels.h"

class GfxDevice;
class ImmediateModeState;
class ThreadableGfxDevice;
struct RenderPassSetup;
struct GfxDeviceAsyncContext;
struct GfxRenderPassState;
typedef void (*GfxAsyncJobFunc)(GfxDeviceAsyncContext& context, void* userData);

enum GfxDeviceMatrixChanges : int32_t
{
    kViewMatrixChanged = 1,
    kProjectionMatrixChanged = 2,
};

// Minimal stereo state: per-eye view and projection matrices. The camera area builds on it.
struct DeviceStereoFrameState
{
    Matrix4x4f view[2];
    Matrix4x4f projection[2];
    Matrix4x4f viewProjection[2];
};

// The run of device fields that moves between devices as one block (display-list and parallel
// recording contexts).
struct GfxContextData
{
    BuiltinShaderParamValues builtins;
    Matrix4x4f world;
    Matrix4x4f projectionAsSet;
    Matrix4x4f worldView;
    bool worldViewStale;
    bool insideFrame;
    int32_t activeCubeFace;
    int32_t activeMipLevel;
    int32_t activeDepthSlice;
    int32_t stereoEyeIndex;
    int32_t singlePassStereo;
    int32_t activeStereoEye;
    bool invertProjection;
    bool invertCulling;
    int32_t forceCullMode;
    float depthBias;
    float slopeDepthBias;
    bool stateDirty;
};

// The state of dynamic batching between BeginDynamicBatching and EndDynamicBatching.
struct DynamicBatchingState
{
    bool active;
    uint64_t startTimeNs;
    uint32_t channelMask;
    uint32_t drawStride;
    uint32_t maxVertices;
    uint32_t maxIndices;
    uint32_t vertexCount;
    uint32_t indexCount;
    uint32_t batchedMeshes;
    int32_t topology;
    uint32_t vertexStride;
    DynamicVBOChunk chunk;
    uint8_t* vertexWrite;
    uint16_t* indexWrite;
    VertexDeclaration* declaration;
};

#define GFX_DECLARE_PURE(ret, name, params, args) virtual ret name params = 0;
#define GFX_DECLARE_VIRTUAL(ret, name, params, args) virtual ret name params;
#define GFX_API(kind, ret, name, params, args, answer) GFX_DECLARE_##kind(ret, name, params, args)

class GfxDevice
{
public:
    explicit GfxDevice(MemLabelIdentifier label);
    virtual ~GfxDevice();
    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;

#include "Runtime/GfxDevice/Interface/GfxDeviceApi.inc"

    // Render targets and passes: validate, keep the bookkeeping, then call the Impl slot.
    void SetRenderTargets(const RenderSurfaceSetup& setup);
    void BeginRenderPass(const RenderPassSetup& setup);
    void NextSubPass();
    void EndRenderPass();
    int GetCurrentSubPass() const { return m_CurrentSubPass; }

    DynamicVBO& GetDynamicVBO();
    // A vertex buffer of default values for a channel the mesh lacks: kind 0 and 1 give 8-byte
    // elements, kind 2 (normal and tangent) 28-byte elements. elementSize receives the size.
    GfxBuffer* GetDefaultVertexBuffer(int kind, uint32_t vertexCount, uint32_t* elementSize);
    void RegisterGpuBuffer(GfxBuffer* buffer);
    void UnregisterGpuBuffer(GfxBuffer* buffer);
    uint32_t GetGpuBufferCount() const;
    uint64_t GetGpuBufferBytes() const;
    void ReleaseImmediateAndDefaultBuffers();
    void DeleteDynamicVBO();
    // Finishes the geometry jobs and deletes the dynamic VBO; back ends call it from their
    // destructors, while their buffer operations still work.
    void ReleaseBaseResources();
    void ScheduleRecordedJob(JobFunc function, void* userData, const JobFence& dependency);
    RenderSurfaceBase* CloneRenderSurface(const RenderSurfaceBase* surface);
    RenderSurfaceBase* CloneRenderSurfaceWithTexture(TextureID texture, const RenderSurfaceBase* surface);
    void SetStereoEyeIndex(int eye);
    int GetStereoActiveEye() const { return m_Context.activeStereoEye; }
    // Stereo rendering mode as the back end set it (1: both eyes in one pass).
    int32_t GetSinglePassStereoMode() const { return m_Context.singlePassStereo; }
    SinglePassStereoSupport& GetSinglePassStereoSupport() { return m_SinglePassStereo; }
    void SaveStereoMatrices() { m_SinglePassStereo.SaveMatrices(); }
    void RestoreStereoMatrices() { m_SinglePassStereo.RestoreMatrices(); }
    void SendVRDeviceEventWithValue(int event, const float* vector);
    void LoadFullScreenOrtho(float zNear, float zFar);
    static uint32_t GetDynamicBatchingLimit() { return 393216; }

    // Device state that render code, back ends and tests read.
    MemLabelIdentifier GetMemoryLabel() const { return m_MemLabel; }
    int32_t GetRenderer() const { return m_Renderer; }
    BuiltinShaderParamValues& GetBuiltinParamValues() { return m_Context.builtins; }
    const BuiltinShaderParamValues& GetBuiltinParamValues() const { return m_Context.builtins; }
    bool IsStateDirty() const { return m_Context.stateDirty; }
    void SetStateDirty(bool dirty) { m_Context.stateDirty = dirty; }
    bool IsInsideFrame() const { return m_Context.insideFrame; }
    bool GetInvertProjectionMatrix() const { return m_Context.invertProjection; }
    bool GetInvertCulling() const { return m_Context.invertCulling; }
    int32_t GetActiveCubeFace() const { return m_Context.activeCubeFace; }
    int32_t GetActiveMipLevel() const { return m_Context.activeMipLevel; }
    int32_t GetActiveDepthSlice() const { return m_Context.activeDepthSlice; }
    int32_t GetMatricesChanged() const { return m_MatricesChanged; }
    void ClearMatricesChanged() { m_MatricesChanged = 0; }
    int32_t GetMaxQueuedFrames() const { return m_MaxQueuedFrames; }
    int32_t GetStencilRefOrBits() const { return m_StencilRefBits; }
    GfxDeviceStats& GetFrameStats() { return m_Stats; }
    const DynamicBatchingState& GetDynamicBatchingState() const { return m_DynamicBatching; }
    GeometryJobManager& GetGeometryJobManager() { return m_GeometryJobs; }
    // ScheduleGeometryJobs for descriptors that name another layer's buffer records (the device
    // client's): each named buffer is mapped through `toDeviceBuffer` before it is written.
    JobFence ScheduleGeometryJobsMapped(GeometryJobFunc function, GeometryJobInstruction* descriptors, uint32_t count,
                                        GfxBuffer* (*toDeviceBuffer)(GfxBuffer*));
    // A chunk of the open geometry batch is drawn only once its jobs are done and it is released:
    // the dynamic buffer calls this before it draws a chunk.
    void FinishGeometryBatchOfChunk(const DynamicVBOChunk& chunk);
    // The open geometry batch keeps its chunk of the dynamic buffer mapped until it is drawn, and
    // the buffer hands out one chunk at a time: a chunk opened meanwhile (a blit's quad between a
    // batch's scheduling and its draw) would take the batch's bytes and leave the batch neither
    // released nor drawable. The dynamic buffer calls this before it opens a chunk.
    void FinishGeometryBatchBeforeNewChunk()
    {
        if (m_GeometryJobs.batchFinished != m_GeometryJobs.batchCounter)
            EndDynamicVBOBatch();
    }
    ImmediateModeState& GetImmediateModeState() { return *m_Immediate; }
    bool IsRecording() const { return m_Recording; }
    int32_t GetFrameBufferInputName(int index) const { return m_FrameBufferInputNames[index]; }
    const GfxRenderPassState& GetRenderPassState() const { return *m_RenderPass; }

    // Marks the device as the calling thread's device (the render worker does this).
    void SetAsThreadDevice();
    // The device as a back end that can run behind the device client, or null: asked on every
    // pass set, where a dynamic_cast through the back ends' hierarchy cost more than the rest of
    // the choice.
    ThreadableGfxDevice* AsThreadable() { return m_Threadable; }

protected:
    // Renderer type, back-buffer surfaces and the remaining fields the back ends set.
    int32_t m_Renderer = 0;
    int32_t m_MaxQueuedFrames = 0;
    int32_t m_BackBufferSampleState = 0;
    RenderSurfaceBase* m_BackBufferColor = nullptr;
    RenderSurfaceBase* m_BackBufferDepth = nullptr;
    bool m_Recording = false;

    GfxContextData m_Context;
    int32_t m_MatricesChanged = 0;
    // Set by ThreadableGfxDevice's constructor to itself.
    ThreadableGfxDevice* m_Threadable = nullptr;

private:
    friend class ImmediateModeState;
    void ResetBaseState();
    void EndDynamicVBOBatch();

    DeviceStereoFrameState m_Stereo;
    SinglePassStereoSupport m_SinglePassStereo;
    MemLabelIdentifier m_MemLabel;
    GfxDeviceStats m_Stats;
    GfxDeviceStats m_SavedStats;
    GfxBuffer* m_DefaultVertexBuffers[3] = {};
    int32_t m_StencilRefBits = 0;
    ImmediateModeState* m_Immediate = nullptr;
    GeometryJobManager m_GeometryJobs;
    JobFence* m_JobFences = nullptr;
    uint32_t m_JobFenceCount = 0;
    uint32_t m_JobFenceCapacity = 0;
    int32_t m_CurrentSubPass = -1;
    GfxRenderPassState* m_RenderPass = nullptr;
    DynamicVBO* m_DynamicVBO = nullptr;
    GfxBuffer m_BufferListSentinel;
    int32_t m_FrameBufferInputNames[8];
    DynamicBatchingState m_DynamicBatching;
    // The views given to SetViewMatrix come back again and again (a camera's around each
    // screen-space pass): each is inverted once.
    MatrixInverseCache m_ViewInverses;
};

#undef GFX_API
#undef GFX_DECLARE_PURE
#undef GFX_DECLARE_VIRTUAL

// A device job context for ExecuteAsync: the device the job records into.
struct GfxDeviceAsyncContext
{
    GfxDevice* device = nullptr;
};

#pragma once
// The OpenGL back end of the graphics device: one class for OpenGL ES 2.0 to 3.1 and OpenGL core
// 3.2 to 4.5; which API and features it drives is fixed by the GL level given to Init. Every GL
// call goes through the embedded wrapper; DeviceStateGLES tracks what the device has set.
//
// Life: construct (no GL call), Init with the master context existing, use on the thread that
// owns the real device, destroy (makes the master current again and releases what it made).
#include <cstdint>
#include "Runtime/GfxDevice/Interface/GfxDeviceBackend.h"
#include "Runtime/GfxDevice/Interface/ThreadableGfxDevice.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESCore.h"
#include "Runtime/GfxDevice/opengles/GraphicsContextGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESOperations.inc"

class BufferGLES;
class ConstantBuffersGLES;
class VertexDeclarationCacheGLES;
struct VertexDeclarationGLES;
struct ShaderValueScratchGLES;
class DataBufferGLES;
class FramebufferManagerGLES;
class GLContextStateTable;
struct ComputeBufferMapGLES;
struct PendingMipSurfacesGLES;
struct UsedPropertyNames;

const int kCounterSlotCount = 256;
const int kBuiltinMatrixSlotCount = 6;

// Where a draw sends one of the built-in matrices of the bound program: world, inverse world,
// view, inverse view, device projection, view-projection.
struct BuiltinMatrixSlotGLES
{
    bool present = false;
    bool vectorArray = false;       // declared as four vec4 columns
    int32_t location = -1;          // uniform location, when not in a uniform block
    int32_t constantBuffer = -1;    // index in the device's constant buffers, -1 for none
    int32_t bufferOffset = -1;      // byte offset in that buffer
};

// A compute-capable buffer's binding state, kept under its buffer id.
struct ComputeBufferRecordGLES
{
    BufferGLES* owner = nullptr;
    int32_t counterBinding = -1;
    int32_t counterOffset = 0;
    int64_t writeTime = 0;
    int64_t counterWriteTime = 0;
    int32_t counterSlot = -1;
    int32_t textureView = 0;  // texture id of the buffer's texture-buffer view, 0 until needed
};

// A compute program made by CreateComputeProgram: the handle points at it.
struct ComputeProgramGLES
{
    uint32_t program = 0;
};

// What the device asks of the pooled-buffer and constant-buffer layer, which installs it at start.
struct PooledBufferLayerGLES
{
    ConstantBuffersGLES* (*createConstantBuffers)();
    void (*destroyConstantBuffers)(ConstantBuffersGLES* buffers);
    // The index of the constant buffer of that name and size, created (with the data when given)
    // on first use.
    int32_t (*findOrCreateConstantBuffer)(ConstantBuffersGLES& buffers, int32_t nameId, int32_t size, const void* data);
    uint32_t (*dataBufferName)(const DataBufferGLES& buffer);
};
// Null removes it: constant buffers are then refused (-1) and compute buffers bind nothing.
void SetPooledBufferLayerGLES(const PooledBufferLayerGLES* layer);

// The device's events sent to listeners and native plug-ins: 0 initialise, 1 shutdown.

// Installs what the device draws through from the layers above its core: the pooled constant
// buffers and the GL programs.
void InstallGfxDeviceGLESFactory();

class GfxDeviceGLES final : public ThreadableGfxDevice, public GfxDeviceGLESCore
{
public:
    explicit GfxDeviceGLES(MemLabelIdentifier label);
    ~GfxDeviceGLES() override;

    // GfxDeviceGLESCore
    [[nodiscard]] bool Init(int32_t level) override;
    FramebufferHandleGLES GetDefaultFramebuffer() override;
    VertexArrayHandleGLES GetDefaultVertexArray() override;

    void ReloadResources();
    void OnContextActivated(GraphicsContextHandle handle);

    // Members the program and buffer code call.
    // Binds the program (through the mirror), the patch size when tessellating and the clip
    // distances of the mask.
    void SetProgramState(uint32_t program, bool tessellation, int32_t patchVertices, uint32_t clipDistanceMask);
    // Reflects a linked program into its parameter tables; false when they cannot be finalised.
    [[nodiscard]] bool FillProgramParametersGLSL(uint32_t program, GpuProgramParameters& parameters, UsedPropertyNames* usedPropertyNames);
    // The index of the named constant buffer of that size, -1 without a constant-buffer layer.
    int32_t RegisterConstantBuffer(int32_t nameId, int32_t size, const void* data);
    // Binds a compute buffer to a storage binding point; an unknown id binds nothing.
    void BindShaderBuffer(int32_t bufferId, int32_t binding, int32_t counterBinding, int32_t counterOffset);

    // Render states.
    void SetTexture(uint32_t name, uint32_t target, int32_t unit, int32_t samplerKey);
    // As SetTexture, for sampling only: leaves the active unit alone when the unit already holds
    // the texture (SetTexture always leaves `unit` active, for callers that then write to it).
    void BindSampledTexture(uint32_t name, uint32_t target, int32_t unit, int32_t samplerKey);
    void ClearWithStates(const float* clearColor, float clearDepth, uint32_t clearStencil, bool color, bool stencil, bool depth);
    void ApplyBlendState(const BlendStateObjectGLES* state, int32_t targetCount);

    DeviceStateGLES& GetState() { return m_State; }
    GLFunctionsGLES& GetApi() { return m_Api; }
    GLContextStateTable* GetContextStateTable() { return m_ContextStates; }
    FramebufferManagerGLES& GetFramebufferManager();
    DisplayContextList& GetDisplayContexts() { return m_Displays; }
    ComputeBufferRecordGLES* FindComputeBuffer(int32_t bufferId);

    // Programs, vertex input and draws (GfxDeviceGLESDraw.cpp).
    void SetShadersPrepared(const PassProgramValues& values) override;
    // The per-range part of DrawBuffers for callers that prepared the draw themselves (blits,
    // skinning): no BeforeDrawCall, no up-front vertex set-up, no marks of GPU use. Stereo
    // instancing draws every range twice per instance.
    void DrawBuffersRanges(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* ranges, int rangeCount,
                           VertexDeclaration* declaration, uint32_t channels, uint32_t maxVertexCount, bool stereoInstancing);
    const BuiltinMatrixSlotGLES& GetBuiltinMatrixSlot(int32_t slot) const { return m_BuiltinMatrixSlots[slot]; }

    // The device operations (GfxDeviceApi.inc), by the roles GfxDeviceGLESOperations.inc gives
    // them; their bodies are in the GfxDeviceGLES*.cpp sources: render states, programs, draws and
    // vertex input (GfxDeviceGLESDraw.cpp), compute (GfxDeviceGLESCompute.cpp), skinning by
    // transform feedback (GfxDeviceGLESSkinning.cpp), plug-in texture updates
    // (GfxDeviceGLESPluginTextures.cpp), surfaces, framebuffers and textures
    // (GfxDeviceGLESTextures.cpp), buffers and frames (GfxDeviceGLESBuffersAndFrames.cpp).
#define GFX_BACKEND_ROLE(name) GFX_ROLE(GfxDeviceGLES_##name, OWN)
#include "Runtime/GfxDevice/Interface/GfxDeviceBackendOperations.inc"

    void OnDeviceCreated() override;
    bool SetShaders(const GpuProgramShaderPass& pass, const ShaderPropertySheet* properties) override;

    // Compute buffers (GfxDeviceGLESCompute.cpp). Binds a compute buffer for a dispatch or a draw: storage binding or texture-buffer view,
    // barrier marks, and its append/counter value placed in the shared counter buffer.
    void SetComputeBuffer(ComputeBufferID bufferId, int32_t binding, int32_t counterBinding, int32_t counterOffset, bool markUsed, bool written);
    // A compute record for a new compute buffer, and its removal when the buffer goes.
    void AddComputeBufferRecord(BufferGLES& buffer);
    void RemoveComputeBufferRecord(BufferGLES& buffer);

    // Surfaces whose mip levels are regenerated before their target is next applied.
    void AddPendingMipSurface(RenderSurfaceBase* surface);
    void RemovePendingMipSurface(RenderSurfaceBase* surface);
    void GenerateMipsOfPendingSurfaces();
    void ReleasePendingMipSurfaces();

private:
    void ResolveBuiltinMatrixSlots(const GpuProgramParameters* parameters);
    void ReleaseDrawResources();
    // Only the owning thread uses the declaration cache: new declarations join the lock-free
    // lookups at the start of each frame.
    void MergeVertexDeclarations();
    // The sampler object of a key (made on first use); 0 for keys outside 0..511.
    uint32_t SamplerForKey(int32_t samplerKey);
    void UploadBuiltinMatrix(int32_t slot, const Matrix4x4f& matrix);
    // The view and projection matrices of the bound program after a camera change, out of the
    // draws' way: most draws follow none.
    void UploadCameraMatrices();
    uint32_t BoundProgramChannels() const;
    // Logs once when the bound program's geometry stage expects another topology.
    void CheckGeometryTopology(uint32_t topology) const;
    // The per-range loop of DrawBuffersRanges, given the base-vertex capability; DrawBuffers runs
    // it inline.
    void DrawRanges(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* ranges, int rangeCount,
                    const VertexDeclarationGLES& declaration, uint32_t channels, uint32_t maxVertexCount, bool stereoInstancing, bool baseVertexDraws,
                    int32_t maxAttributes);
    void PrepareDraw();
    uint32_t IndirectArgumentsName(ComputeBufferID args);
    void BindImage(TextureID texture, int32_t unit);
    void SetRandomWriteSlot(int index, TextureID texture, ComputeBufferID buffer);
    // A draw's share of the random-write slots: textures as images on their slot's unit, buffers
    // as storage buffers the bound program declares, both stamped as written by the draw.
    void BindRandomWriteTargets();
    void BindProgramForDispatch(const ComputeProgramGLES& program);
    void RestoreDrawProgram(uint32_t program, int32_t hasTessellation);
    // Moves a buffer's counter value into its slot of the shared counter buffer.
    void PlaceCounter(ComputeBufferRecordGLES& record, int32_t binding, int32_t offset);
    void ReleaseComputeResources();

    // Beside the matrix slots: each draw reads both.
    GLContextStateTable* m_ContextStates = nullptr;
    BuiltinMatrixSlotGLES m_BuiltinMatrixSlots[kBuiltinMatrixSlotCount];
    VertexDeclarationCacheGLES* m_VertexDeclarations = nullptr;
    ShaderValueScratchGLES* m_ShaderValues = nullptr;

    void InitDeviceState();
    void ApplyFrontFace();
    void ApplySRGBWrite();
    void ApplyDepthState(const DepthStateGLES* state);
    void ApplyRasterState(const RasterStateGLES* state);
    const BlendStateObjectGLES* BlendStateWithMask(const BlendStateObjectGLES* state, uint8_t writeMask);

    GLFunctionsGLES m_Api;
    DeviceStateGLES m_State;
    DataBufferGLES* m_CounterStaging = nullptr;
    ComputeBufferRecordGLES* m_CounterSlotOwners[kCounterSlotCount] = {};
    ComputeBufferMapGLES* m_ComputeBuffers = nullptr;
    bool m_Wireframe = false;
    DisplayContextList m_Displays;
    PendingMipSurfacesGLES* m_PendingMipSurfaces = nullptr;
};

// Starts a new frame for the first-upload flush of drivers that need it.
void ClearFirstUploadFlushGLES();

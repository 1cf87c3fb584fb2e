#pragma once
// What the engine sets between draws on one device object, and what the next draw turns into a
// bound pipeline, dynamic state and descriptor sets.
//
// VKRenderState is the render state proper: its first part is the pipeline key, everything that
// changes the pipeline; viewport, scissor and stencil reference are its dynamic fields. A device
// keeps two: the one the engine's setters write (inside VKGraphicsState) and one that mirrors
// what the command buffer has been given, which ApplyDynamicStateAndPipeline brings in line with
// the first at each draw, recording only what differs.
//
// VKGraphicsState adds what the engine asked for before translation: rectangles as given (never
// flipped), the bound program and its parameter tables, and the program's constant buffers.
// Rectangles reach Vulkan flipped vertically when the current target is flipped: the engine's
// rectangles grow upwards from the bottom of the window, Vulkan's framebuffer rows downwards.
//
// Threads: each device object has its own; only the thread recording with it touches it.
#include <cstdint>
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/Interface/RenderPassSetup.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorState.h"
#include "Runtime/GfxDevice/vulkan/VKPipelineKey.h"

class GpuProgramParameters;
class GpuProgramVK;
class VKBufferResource;
class VKCommandBuffer;
class VKGpuBuffer;
class VKTexture;
struct BuiltinMatrixBinding;
class VKConstantBufferSet;
class VKParameterTargets;
class VKRenderPassCache;

// Whether rectangles for this target are flipped: the back buffer's are. Render textures keep
// the engine's row order (texel row 0 is the bottom row), as they are sampled.
bool IsRenderSurfaceFlipped(const RenderSurfaceBase& surface);
// The surface whose orientation a pass follows: the last subpass's first colour, else the depth.
const RenderSurfaceBase* RenderPassSetupTarget(const RenderPassSetup& setup);
// The vertical flip of a rectangle inside a target of the given height.
RectInt FlipRectangle(const RectInt& rect, int32_t height);

// A random-write slot: empty, a texture, or a buffer.
enum VKRandomWriteKind : uint32_t
{
    kVKRandomWriteEmpty = 0,
    kVKRandomWriteTexture = 1,
    kVKRandomWriteBuffer = 2,
};
struct VKRandomWriteSlot
{
    uint32_t kind = kVKRandomWriteEmpty;
    VKTexture* texture = nullptr;
    VKGpuBuffer* buffer = nullptr;
};
const uint32_t kVKRandomWriteTargetCount = 8;

// Where a program reads one of the six built-in matrices: the layout's record and the index of
// the program's constant buffer that holds it (-1 none).
struct VKBuiltinMatrixEntry
{
    bool present = false;
    const BuiltinMatrixBinding* binding = nullptr;
    int32_t constantBuffer = -1;
};
// A further place of the same matrix; a list ends at the first offset of -1.
struct VKMatrixLocation
{
    int32_t offset = -1;
    int32_t constantBuffer = -1;
};
const uint32_t kVKBuiltinMatrixCount = 6;
const uint32_t kVKMatrixSpareCount = 4;
// Places of "_ProjectionParams" (one per constant buffer at most), whose x the device writes.
const uint32_t kVKProjectionParamsPlaces = 4;

// Flags of the render state.
const uint8_t kVKScissorEnabled = 1 << 0;
const uint8_t kVKSRGBWrite = 1 << 1;

// Vertex and index buffers as last recorded on a command buffer. Bindings outlast pipeline and
// descriptor changes, so a draw with the same mesh as the one before it records no bind at all.
struct VKBoundStreams
{
    // Streams 0..7 and the default-values buffer after the last of them.
    static constexpr uint32_t kSlots = kVKVertexStreamCount + 1;
    VkBuffer vertexBuffers[kSlots] = {};
    uint64_t vertexOffsets[kSlots] = {};
    VkBuffer indexBuffer = VK_NULL_HANDLE;
    uint64_t indexOffset = 0;

    void Forget() { *this = VKBoundStreams(); }
    // True when slots first..first+count-1 already hold these buffers and offsets; otherwise they
    // are taken as recorded now.
    bool SameVertexBuffers(uint32_t first, uint32_t count, const VkBuffer* buffers, const uint64_t* offsets);
    bool SameIndexBuffer(VkBuffer buffer, uint64_t offset);
};

struct VKRenderState
{
    VKRenderState();
    // On entering a recording mode.
    void Reset();
    // The next apply records the dynamic state and binds the pipeline again.
    void InvalidateDynamicState();
    // Stores the pass (its first subpass current) and derives the key's description from it.
    void SetRenderTargets(const RenderPassSetup& setup);
    // Records scissor, viewport and stencil reference where wanted differs, then binds the
    // pipeline of wanted's key. False, binding nothing, when no pipeline could be had.
    bool ApplyDynamicStateAndPipeline(VkCommandBuffer cmd, const VKRenderState& wanted, VKRenderPassCache& passes);
    // A program being deleted: a bound pipeline found for it is no longer taken as bound, as a
    // program made later at the same address would otherwise draw with the old pipeline.
    void ForgetProgram(const GpuProgramVK* program);
    // Binds the random-write slots the program declares into the descriptors: textures as storage
    // images (already in the general layout inside a pass), buffers read and written in their
    // word's stages, a buffer's counter in the binding after it. Barriers go into `barriers`,
    // which is null inside a pass. False when a declared slot holds nothing that can be bound.
    bool BindRandomWriteTargets(const GpuProgramVK& program, VKCommandBuffer& cmd, VKCommandBuffer* barriers);
    // The surface whose flip and height rectangles follow; null without a pass.
    const RenderSurfaceBase* CurrentTarget() const;
    int32_t TargetHeight() const;

    VKPipelineKey key;
    RenderPassSetup setup;
    VKDescriptorState descriptors{VK_PIPELINE_BIND_POINT_GRAPHICS};
    RectInt viewport = {};
    RectInt scissor = {};
    uint32_t stencilReference = 0xFFFFFFFFu;
    uint8_t flags = 0;
    VkPipeline boundPipeline = VK_NULL_HANDLE;
    // The key boundPipeline was found for: a draw with the same key binds it without a look-up.
    VKPipelineKey boundKey = {};
    VKBoundStreams boundStreams;
    VKRandomWriteSlot randomWrites[kVKRandomWriteTargetCount];
    bool hasRandomWrites = false;
};

class VKGraphicsState
{
public:
    VKGraphicsState();

    void SetBlendState(const struct VKBlendState* state) { m_RenderState.key.blend = state; }
    void SetRasterState(const struct VKRasterState* state) { m_RenderState.key.raster = state; }
    void SetDepthState(const struct VKDepthState* state) { m_RenderState.key.depth = state; }
    void SetStencilState(const struct VKStencilState* state, uint32_t reference);
    void SetSRGBWrite(bool enabled);
    void SetInvertCulling(bool invert) { SetModeBit(kVKModeInvertCulling, invert); }
    // -1 (no forced mode) is stored as its low byte, 255.
    void SetForcedCullMode(int32_t mode) { m_RenderState.key.forcedCullMode = uint8_t(mode); }
    // Only on an adapter with non-solid fill.
    void SetWireframe(bool wireframe);
    void SetWindingFlip(bool flip) { SetModeBit(kVKModeWindingFlip, flip); }
    void SetDrawWindingFlip(bool flip) { SetModeBit(kVKModeDrawWindingFlip, flip); }
    void SetTopology(uint8_t topology) { m_RenderState.key.topology = topology; }
    void SetDepthBiasOffset(float bias, float slopeBias);
    // Strides of streams 0..count-1 (truncated to 16 bits), the rest 0.
    void SetVertexStreams(const uint32_t* strides, uint32_t count, const VKVertexDeclaration* declaration);
    void SetViewport(const RectInt& rect);
    void SetScissorRect(const RectInt& rect);
    void DisableScissor();
    void SetRenderTargets(const RenderPassSetup& setup) { m_RenderState.SetRenderTargets(setup); }
    // After the swap chain was recreated: the stored rectangles again for the current target.
    void ReapplyRectsForTarget();
    // Binds the program (null clears it), installs its layouts and applies the values.
    void SetShaders(uint64_t fenceValue, GpuProgramVK* program, const GpuProgramParameters* parameters, const uint8_t* values,
        VKConstantBufferSet* buffers, VKParameterTargets* targets);
    // Shader kinds 1 vertex, 2 fragment, 3 geometry, 4 hull, 5 domain.
    bool HasShaderStage(int32_t kind) const;
    // A program being deleted is unbound when it is the bound one.
    void ForgetProgram(const GpuProgramVK* program);
    // The device looks the id up in its stores; a target it does not hold (null) changes nothing.
    void SetRandomWriteTargetTexture(uint32_t slot, VKTexture* texture);
    void SetRandomWriteTargetBuffer(uint32_t slot, VKGpuBuffer* buffer);
    void ClearRandomWriteTargets();
    bool HasRandomWriteTargets() const { return m_RenderState.hasRandomWrites; }
    // A worker device starting a graphics job: the main device's captured render state with the
    // given rectangles, no program bound.
    void InitFromSnapshot(const RectInt& viewport, const RectInt& scissor, const VKRenderState& captured);
    const VKBuiltinMatrixEntry& GetBuiltinMatrix(uint32_t matrix) const { return m_Builtins[matrix]; }
    const VKMatrixLocation& GetMatrixLocation(uint32_t matrix, uint32_t place) const { return m_MatrixLocations[matrix][place]; }
    // The bound program's "_ProjectionParams" places; a list ends at the first offset of -1.
    const VKMatrixLocation& GetProjectionParamsLocation(uint32_t place) const { return m_ProjectionParams[place]; }

    const RectInt& GetViewport() const { return m_Viewport; }
    const RectInt& GetScissor() const { return m_Scissor; }
    GpuProgramVK* GetProgram() const { return m_Program; }
    const GpuProgramParameters* GetParameters() const { return m_Parameters; }
    VKRenderState& GetRenderState() { return m_RenderState; }
    const VKRenderState& GetRenderState() const { return m_RenderState; }
    const VKPipelineKey& GetKey() const { return m_RenderState.key; }

private:
    void SetModeBit(uint8_t bit, bool on);
    RectInt FlipForTarget(const RectInt& rect) const;
    void ResolveBuiltinMatrixLocations();

    RectInt m_Viewport = {};
    RectInt m_Scissor = {};
    GpuProgramVK* m_Program = nullptr;
    const GpuProgramParameters* m_Parameters = nullptr;
    VKBuiltinMatrixEntry m_Builtins[kVKBuiltinMatrixCount];
    VKMatrixLocation m_MatrixLocations[kVKBuiltinMatrixCount][kVKMatrixSpareCount];
    VKMatrixLocation m_ProjectionParams[kVKProjectionParamsPlaces];
    VKRenderState m_RenderState;
};

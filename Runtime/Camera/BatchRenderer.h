#pragma once
// Collects the (node, sub-mesh) pairs a render loop draws after applying a pass, and hands
// consecutive pairs that can be drawn together to the first node's batched draw callback as one
// run (dynamic batching or instancing); pairs that must be drawn alone go through the node's
// single draw callback. Also keeps the per-draw values an instanced run needs per instance.
//
// Threads: one instance per drawing loop or render job, on the stack; it touches only its own
// device and arrays.
#include <cstdint>
#include "Runtime/Camera/PerObjectShaderState.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/Interface/InstancedDrawing.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

class GfxDevice;
class GpuProgramParameters;
class RenderNodeQueue;
struct RenderNode;
class Shader;
class ShaderPass;
class ShaderSubProgram;
class SharedMaterialData;
struct RenderStateOverride;
struct ShaderPassContext;

struct BatchEntry
{
    uint32_t nodeIndex;
    uint32_t subMesh;
};

// Bits of the pass flags handed in with a pass application.
enum BatchPassFlags : uint32_t
{
    kBatchPassInstanced = 2,
    kBatchPassProceduralInstancing = 4,
};
// The bits of a render node's draw flags that make its instancing word.
const uint32_t kBatchPassInstancingBits = kBatchPassInstanced | kBatchPassProceduralInstancing;

// A shader's batching restriction.
enum BatchingRestriction : int32_t
{
    kBatchingAllowed = 0,
    kBatchingNever = 1,
    kBatchingNotWhileLODFading = 2,
};

// Why a run is flushed; kept for statistics only.
enum BatchFlushReason : int32_t
{
    kBatchFlushStateChange = 1,
    kBatchFlushTwoSidedChange = 10,
    kBatchFlushMaterialChange = 11,
    kBatchFlushCustomDataChange = 13,
    kBatchFlushIncompatibleCustomSheet = 14,
    kBatchFlushLightmapChange = 15,
};

// Sets "INSTANCING_ON" for an instanced pass that may be instanced, else "PROCEDURAL_INSTANCING_ON"
// for a procedural one, else clears both.
void SetInstancingKeywords(ShaderPassContext& context, bool instanced, uint32_t passFlags);

class BatchRenderer : public BatchStateRecorder
{
public:
    BatchRenderer(GfxDevice& device, const RenderNodeQueue& nodes, bool dynamicBatching, bool instancingWanted, bool noBatchingContext);
    ~BatchRenderer() override;
    BatchRenderer(const BatchRenderer&) = delete;
    BatchRenderer& operator=(const BatchRenderer&) = delete;

    // Applies the pass with the material's keywords and starts batching under it; answers the
    // pass application result (-1: no valid pass, later entries are dropped).
    int32_t ApplyPass(ShaderPassContext& context, SharedMaterialData& material, Shader* shader, ShaderPass* pass, int32_t passIndex,
                      uint32_t passFlags, bool extraFlag, const RenderStateOverride* stateOverride, ShaderSubProgram** programsOut);
    // The batching half of ApplyPass, once the pass was applied with `result`: the stage
    // programs' parameter tables give the instancing layout when "INSTANCING_ON" is set.
    void UseAppliedPass(int32_t result, bool instanced, uint32_t passFlags, bool extraFlag, int32_t restriction, bool instancingKeywordOn,
                        const GpuProgramParameters* const stagePrograms[kInstancingStageCount]);

    void Add(BatchEntry entry);
    // Makes room for a run of up to `count` entries (at most 4,096) before a loop
    // that knows how many it may add, so that a long run does not grow and copy its arrays step
    // by step.
    void ReservePending(uint32_t count);
    // Draws the pending run, if any, with the current pass.
    void Flush(int32_t reason);
    // Applies the pass without instancing and draws one entry: through its single draw callback
    // when `direct`, else as a run of one.
    void RenderSingle(ShaderPassContext& context, SharedMaterialData& material, Shader* shader, ShaderPass* pass, int32_t passIndex, bool extraFlag,
                      uint32_t nodeIndex, uint32_t subMesh, bool direct);
    // Hands the per-draw values to the device and empties the sheet.
    void ApplyPerDrawSheet();

    int32_t GetCurrentPass() const { return m_CurrentPass; }
    bool IsInstanced() const { return (m_Flags & kFlagInstanced) != 0; }
    uint32_t GetPendingCount() const { return uint32_t(m_PendingNodes.size()); }
    bool HasPerDrawValues() const { return m_PerDrawHasValues; }

    void FlushPendingDraws(int32_t cause) override { Flush(cause); }
    void RecordVector(int32_t propertyID, const Vector4f& value) override;
    void RecordMatrix(int32_t propertyID, const Matrix4x4f& value) override;
    void RecordTexture(int32_t propertyID, uint32_t textureID, int32_t dimension) override;

private:
    enum : uint8_t
    {
        kStateJoinable = 1 << 0,
        kStateExtraFlag = 1 << 1,
        kStateRestrictionShift = 2,
        kFlagInstanced = 1 << 0,
        kFlagInstancingBitsShift = 2,
        kFlagCompatibleSheet = 1 << 4,
    };

    int32_t Restriction() const { return (m_StateBits >> kStateRestrictionShift) & 3; }
    void ForgetInstancing();
    void DrawRun();
    void DrawAlone(uint32_t nodeIndex, uint32_t subMesh);
    bool IsInstanceableSheet(const ShaderPropertySheet* custom) const;
    bool JoinsInstancedRun(const RenderNode& node);
    void ReservePerDrawSheet();

    GfxDevice& m_Device;
    const RenderNodeQueue& m_Nodes;
    ShaderPropertySheet m_PerDrawSheet;
    bool m_PerDrawHasValues = false;
    bool m_PerDrawSheetReserved = false;
    dynamic_array<uint32_t> m_PendingNodes;
    dynamic_array<int32_t> m_PendingSubMeshes;
    bool m_DynamicBatching;
    bool m_InstancingAllowed;
    bool m_NoBatchingContext;
    const void* m_CachedDrawCallback = nullptr;
    const void* m_CachedBatchedDrawCallback = nullptr;
    uint32_t m_CachedDrawFlags = 0;
    uint32_t m_CachedReserved = 0;
    bool m_HasCachedCallbacks = false;
    int32_t m_CurrentPass = -1;
    uint8_t m_StateBits = 0;
    uint32_t m_RunCustomDataIdentity = 0;
    uint32_t m_RunCustomSheetIdentity = 0;
    const GpuProgramParameters* m_LayoutCache[kInstancingStageCount] = {};
    InstancingLayout m_Instancing;
    uint8_t m_Flags = 0;
};

// Writes the probe-occlusion value only when it changed, so that an instanced run gets it per
// instance and an unchanged value breaks no run.
struct ProbeOcclusionSetter
{
    BatchStateRecorder* batch = nullptr;
    Vector4f cached;

    void Init(BatchStateRecorder& state);
    void Set(const Vector4f& value);
};

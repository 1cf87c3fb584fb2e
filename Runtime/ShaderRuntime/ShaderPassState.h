#pragma once
// A normal pass's fixed-function render state (each number a constant or a material property),
// the device state objects made from it per material state key, and the programs of its stages.
// Threads: state objects are added on the main thread while render threads may read the cache;
// entries never move once added. Program selection may run on several render threads at once.
#include <atomic>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Shaders/SerializedShaderState.h"
#include "Runtime/ShaderRuntime/ShaderProgram.h"

class GfxDevice;
class Shader;
class ShaderPass;
class ShaderPropertySheet;
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceRasterState;
struct DeviceStencilState;
struct GfxBlendStateDesc;
struct GfxDepthStateDesc;
struct GfxRasterStateDesc;
struct GfxStencilStateDesc;
struct RenderStateOverride;
struct ShaderPassContext;

struct PassStateObjects
{
    int32_t key = 0;
    const DeviceBlendState* blend = nullptr;
    const DeviceDepthState* depth = nullptr;
    const DeviceRasterState* raster = nullptr;
    const DeviceStencilState* stencil = nullptr;
};

// The state-object cache: appended on one thread, read without a lock on others. Entries live in
// segments of doubling size that are never reallocated, so an append never moves a live entry and
// a reader sees only entries published before the count it read.
class PassStateObjectCache
{
public:
    PassStateObjectCache() = default;
    ~PassStateObjectCache();
    PassStateObjectCache(const PassStateObjectCache&) = delete;
    PassStateObjectCache& operator=(const PassStateObjectCache&) = delete;

    uint32_t Size() const { return m_Count.load(std::memory_order_acquire); }
    const PassStateObjects& At(uint32_t index) const;
    // The entry of `key`, else the first entry (key 0), else null.
    const PassStateObjects* FindOrFirst(int32_t key) const;
    const PassStateObjects* Find(int32_t key) const;
    // One appender at a time.
    void Append(const PassStateObjects& entry);

private:
    static const uint32_t kFirstSegmentSize = 4;
    static const int kSegmentCount = 26;
    static void Locate(uint32_t index, uint32_t& segment, uint32_t& offset);
    std::atomic<PassStateObjects*> m_Segments[kSegmentCount] = {};
    std::atomic<uint32_t> m_Count{0};
};

struct ShaderPassStencilOp
{
    SerializedShaderFloatValue comp{8.0f};
    SerializedShaderFloatValue pass;
    SerializedShaderFloatValue fail;
    SerializedShaderFloatValue zFail;
};

struct ShaderPassBlendTarget
{
    SerializedShaderFloatValue srcBlend;
    SerializedShaderFloatValue destBlend;
    SerializedShaderFloatValue srcBlendAlpha;
    SerializedShaderFloatValue destBlendAlpha;
    SerializedShaderFloatValue blendOp;
    SerializedShaderFloatValue blendOpAlpha;
    SerializedShaderFloatValue colMask;
};

// Float to integer for state numbers and references from materials and scripts: clamped in
// float first (NaN gives 0), so any float converts to a defined value.
int32_t ClampStateValue(float value, int32_t low, int32_t high);

// The hash a material keeps for its shader's shadow-caster pass: the pass's identity, the keywords
// and the parameter values of the variants those keywords select.
uint32_t ComputeShadowCasterHash(ShaderPass* pass, const ShaderKeywordSet& keywords, const ShaderPropertySheet* material, const ShaderPassContext& context,
                                 Shader* shader);

int32_t ComputeStatePropertyHash(const dynamic_array<int32_t>& names, const ShaderPropertySheet* material, const ShaderPropertySheet* global);

class ShaderPassState
{
public:
    ShaderPassState();
    ~ShaderPassState();
    ShaderPassState(const ShaderPassState&) = delete;
    ShaderPassState& operator=(const ShaderPassState&) = delete;

    // Value resolution against the material, then the global sheet.
    float ResolveValue(const SerializedShaderFloatValue& value, const ShaderPropertySheet* material, const ShaderPropertySheet* global) const;
    void ResolveBlendState(const ShaderPropertySheet* material, const ShaderPropertySheet* global, GfxBlendStateDesc& out) const;
    void ResolveDepthState(const ShaderPropertySheet* material, const ShaderPropertySheet* global, GfxDepthStateDesc& out) const;
    void ResolveRasterState(const ShaderPropertySheet* material, const ShaderPropertySheet* global, GfxRasterStateDesc& out) const;
    void ResolveStencilState(const ShaderPropertySheet* material, const ShaderPropertySheet* global, int32_t cullMode, GfxStencilStateDesc& out) const;
    void CreateStateObjects(GfxDevice& device, const ShaderPropertySheet* material, const ShaderPropertySheet* global, PassStateObjects& out) const;
    void CreateStateObjectsWithExtraBias(GfxDevice& device, const ShaderPropertySheet* material, const ShaderPropertySheet* global,
                                         PassStateObjects& out) const;
    // False when an entry of `key` exists already.
    bool AddStateObjects(int32_t key, const ShaderPropertySheet* material, const ShaderPropertySheet* global);
    const PassStateObjectCache& GetStateObjectCache() const { return m_StateObjects; }
    // Collects the names of properties that drive this pass's state into its own list and into
    // `shaderList`; a name `defaults` lacks as a float makes the pass's state dynamic.
    void CollectStateProperties(const ShaderPropertySheet* defaults, dynamic_array<int32_t>* shaderList);
    const dynamic_array<int32_t>& GetStateProperties() const { return m_StateProperties; }
    bool IsDynamic() const { return m_Dynamic; }

    // Programs (the builder hands each stage over once).
    void SetStageProgram(int32_t kind, ShaderProgram* program, Shader* shader);
    ShaderProgram* GetStageProgram(int32_t kind) const { return m_Programs[kind]; }
    void MergeUnsupportedKeywords(ShaderProgram* program);
    void RemoveUnsupportedVariants(Shader* shader);
    bool HasUnsupportedVariants() const;
    bool HasShadowVariants() const;
    bool IsUnsupported() const { return m_Unsupported; }
    // False for a pass marked unsupported or whose key-0 blending the device lacks.
    bool IsBlendSupported() const;
    void SetUnsupported(bool unsupported) { m_Unsupported = unsupported; }

    // One variant per stage for the context's keywords, retrying past unsupported variants and
    // falling back to the error shader's programs.
    void SelectPrograms(Shader* shader, ShaderPass* pass, ShaderSubProgram* out[kPassProgramSlotCount], const ShaderPassContext& context);
    int32_t Apply(int32_t stateKey, const ShaderPropertySheet* material, const ShaderPassContext& context, Shader* shader, ShaderPass* pass,
                  ShaderSubProgram** programsOut, const RenderStateOverride* stateOverride);

    ShaderPassBlendTarget rtBlend[8];
    SerializedShaderFloatValue alphaToMask;
    bool rtSeparateBlend = false;
    SerializedShaderFloatValue zWrite;
    SerializedShaderFloatValue zTest;
    SerializedShaderFloatValue culling;
    SerializedShaderFloatValue offsetUnits;
    SerializedShaderFloatValue offsetFactor;
    SerializedShaderFloatValue zClip{1.0f};
    SerializedShaderFloatValue stencilReadMask{255.0f};
    SerializedShaderFloatValue stencilWriteMask{255.0f};
    ShaderPassStencilOp stencilOp;
    ShaderPassStencilOp stencilOpFront;
    ShaderPassStencilOp stencilOpBack;
    SerializedShaderFloatValue stencilRef;
    int32_t lightMode = 0;
    int32_t gpuProgramID = -1;

private:
    bool HasVariantsInUnsupportedList() const;
    void RemoveListedVariants();

    PassStateObjectCache m_StateObjects;
    ShaderProgram* m_Programs[kPassProgramSlotCount] = {};
    bool m_Unsupported = false;
    dynamic_array<int32_t> m_StateProperties;
    bool m_Dynamic = false;
    dynamic_array<ShaderKeywordSet> m_UnsupportedKeywords;
    mutable ShaderProgramLock m_Lock;
};

#pragma once
// The runtime form of a shader: sub-shaders in priority order, each with its passes and tags, and
// the choice of the sub-shader used by default and per render path (by level of detail and render
// pipeline), the render queue and the batching switches. Passes are reference counted: a fallback's
// sub-shaders and passes taken by name from other shaders are shared.
// Threads: built, chosen and destroyed on the main thread; the queries only read.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/GfxDevice/Interface/GpuProgramParameters.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/SerializedShaderState.h"
#include "Runtime/ShaderRuntime/ShaderPassState.h"

class Shader;
class ShaderPropertySheet;
class GrabPassSheetMap;
struct RenderStateOverride;
struct ShaderPassContext;

// Render paths a pass serves, by light mode; kRenderPathNone for none.
enum RenderPathGroup : int32_t
{
    kRenderPathVertexLit = 0,
    kRenderPathVertexLitLightmapped = 1,
    kRenderPathForward = 2,
    kRenderPathLegacyDeferred = 3,
    kRenderPathDeferred = 4,
    kRenderPathMotionVectors = 5,
    kRenderPathNone = 6,
    kRenderPathGroupCount = 6,
};

// The render path group of a light mode (a ShaderPassType index 0..13).
int32_t GetRenderPathGroup(int32_t lightMode);

enum ShaderPassKind : int32_t
{
    kShaderPassNormal = 0,
    // Stored references to passes of another shader; never a runtime pass, and applies nothing.
    kShaderPassUse = 1,
    kShaderPassGrab = 2,
};

enum ShaderPassFlags : uint32_t
{
    kShaderPassFlagSoftVegetation = 1u << 0,
    kShaderPassFlagOnlyDirectional = 1u << 1,
};

// The tag-name id to tag-value id map of passes and sub-shaders, in ascending name id.
typedef SerializedTagMap ShaderTagMap;

class ShaderPass
{
public:
    explicit ShaderPass(int32_t kind);
    ShaderPass(const ShaderPass&) = delete;
    ShaderPass& operator=(const ShaderPass&) = delete;

    void Retain() { ++m_RefCount; }
    // The release that brings the count to 0 destroys the pass.
    void Release();
    int32_t GetRefCount() const { return m_RefCount; }

    // The light mode from the LIGHTMODE tag (0 without one, 13 for unknown values) and the flags
    // from REQUIREOPTIONS and PASSFLAGS.
    void ParseLightModeAndFlags();
    int32_t GetLightMode() const { return m_LightMode; }
    uint32_t GetFlags() const { return m_Flags; }
    int32_t GetKind() const { return m_Kind; }
    // Whether the device can draw the pass; prints why not for missing programs.
    bool IsSupported(const core::string& shaderName) const;

    // Applies the pass for a draw: programs for the context's keywords with their values, and the
    // render state of `stateKey`. Answers the vertex program's channel mask, -1 without one or
    // for a pass that draws nothing (a grab pass grabs instead). `programsOut`, when given,
    // receives the six stage variants.
    int32_t ApplyPass(int32_t stateKey, const ShaderPropertySheet* material, ShaderPassContext& context, Shader* shader,
                      GrabPassSheetMap* grabTextures, ShaderSubProgram** programsOut, const RenderStateOverride* stateOverride);

    core::string m_Name;
    ShaderPassState m_State;
    ShaderTagMap m_Tags;
    // FastPropertyName id of a grab pass's texture, -1 when it names none.
    int32_t m_GrabTextureName = -1;
    bool m_HasInstancingVariant = false;
    // Whether the pass's programs have shadow variants; set by whoever builds the programs.
    bool m_HasShadowVariants = false;
    // The non-built-in property names the pass's programs and render state read.
    ShaderProgramIdSet m_ProgramIdSet;

    // Only Release destroys a pass.
    ~ShaderPass() = default;

private:
    int32_t m_Kind;
    int32_t m_RefCount = 1;
    int32_t m_LightMode = 0;
    uint32_t m_Flags = 0;
};

class SubShader
{
public:
    SubShader();
    ~SubShader();
    SubShader(const SubShader&) = delete;
    SubShader& operator=(const SubShader&) = delete;

    // A new sub-shader sharing the source's passes; the derived values are recomputed by PostLoad.
    static SubShader* Clone(const SubShader& source);

    // Takes the caller's reference.
    void AppendPass(ShaderPass* pass);
    ShaderPass* GetPass(int32_t index) const { return m_Passes[index]; }
    int32_t GetPassCount() const { return m_PassCount; }

    // Recomputes the render-path mask, the lighting flags, the shadow caster and the queue.
    void PostLoad(Shader* owner);
    // Drops passes the device cannot draw and the passes of their light modes; false when the
    // sub-shader is unusable.
    bool RemoveUnsupportedPasses(const core::string& shaderName);
    // Retains and appends every pass named exactly `passName`, in pass order.
    void CollectPassesByName(const core::string& passName, dynamic_array<ShaderPass*>* out) const;

    ShaderTagMap m_Tags;
    int32_t m_LOD = 0;
    uint32_t m_PathMask = 0;
    bool m_HasForwardAddPass = false;
    bool m_ForwardBaseOnlyDirectional = false;
    bool m_ForwardAddShadows = false;
    bool m_HasLightingPasses = false;
    bool m_CanCastShadows = true;
    int32_t m_ShadowCasterPassIndex = -1;
    int32_t m_RenderQueue = -1;

private:
    dynamic_array<ShaderPass*> m_Passes;
    int32_t m_PassCount = 0;
};

struct ShaderDependencyEntry
{
    core::string name;
    core::string shaderName;
};

class ParsedShader
{
public:
    ParsedShader();
    ~ParsedShader();
    ParsedShader(const ParsedShader&) = delete;
    ParsedShader& operator=(const ParsedShader&) = delete;

    // Takes ownership.
    void AppendSubShader(SubShader* subShader);
    int32_t GetSubShaderCount() const { return int32_t(m_SubShaders.size()); }
    SubShader& GetSubShader(int32_t index) const { return *m_SubShaders[index]; }

    // Moves unusable sub-shaders to m_RemovedSubShaders; the purge destroys those.
    void RemoveUnsupportedSubShaders();
    void PurgeUnsupportedSubShaders();
    // Appends clones of the fallback's sub-shaders (printing when it is missing or has no form),
    // then reports missing dependencies, purges and collects the render-state properties.
    void ResolveFallback(const core::string& sourceName, dynamic_array<PPtr<Shader>>& references, bool searchReferencesOnly);
    void ResolveDependencies(const core::string& sourceName, dynamic_array<PPtr<Shader>>& references, bool searchReferencesOnly);

    // Picks the default sub-shader and one per render path; `owner` (may be null) names the shader
    // in messages.
    void ChooseSubShaders(Shader* owner);
    void SetMaximumLOD(Shader* owner, int32_t lod);
    int32_t GetMaximumLOD() const { return m_MaximumLOD; }

    // The tag's value id in the active sub-shader, or in the first sub-shader having it; 0 if none.
    int32_t GetTag(int32_t tagNameId, bool activeOnly) const;
    int32_t GetSubShaderRenderQueue(int32_t subShaderIndex) const;
    // The shader name of the first dependency of exactly that name, or null.
    const core::string* FindDependency(const core::string& name) const;
    // A copy of the defaults (reference count 1) under `label`; an empty sheet without defaults.
    ShaderPropertySheet* CloneDefaultProperties(MemLabelIdentifier label) const;
    // The first pass whose LIGHTMODE is SHADOWCASTER, with its index in its sub-shader; null and 0.
    ShaderPass* FindShadowCasterPass(int32_t* indexOut) const;
    // Creates the state objects of `key` for every normal pass whose state is not dynamic, unless
    // the pass has them already; materials call it whenever their properties are rebuilt.
    void CacheStateObjects(int32_t key, const ShaderPropertySheet* material, const ShaderPropertySheet* global);

    int32_t GetActiveSubShaderIndex() const { return m_ActiveSubShaderIndex; }
    int32_t GetPathSubShaderIndex(int32_t group) const { return m_PathSubShader[group]; }
    int32_t GetRenderQueue() const { return m_RenderQueue; }
    bool GetIgnoreProjector() const { return m_IgnoreProjector; }
    int32_t GetDisableBatching() const { return m_DisableBatching; }
    bool HasLightingPasses() const { return m_HasLightingPasses; }

    core::string m_Name;
    core::string m_CustomEditorName;
    core::string m_FallbackName;
    dynamic_array<ShaderDependencyEntry> m_Dependencies;
    // Shared, reference counted; null when the shader declares no properties.
    ShaderPropertySheet* m_DefaultProperties = nullptr;
    dynamic_array<int32_t> m_StateProperties;
    // Sub-shaders taken out as unsupported and not yet destroyed.
    dynamic_array<SubShader*> m_RemovedSubShaders;

private:
    dynamic_array<SubShader*> m_SubShaders;
    int32_t m_PathSubShader[kRenderPathGroupCount];
    int32_t m_ActiveSubShaderIndex = 0;
    int32_t m_RenderQueue = 2000;
    int32_t m_MaximumLOD = -1;
    bool m_IgnoreProjector = false;
    int32_t m_DisableBatching = 0;
    bool m_HasLightingPasses = false;
};

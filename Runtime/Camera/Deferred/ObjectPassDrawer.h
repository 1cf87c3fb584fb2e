#pragma once
// Draws the sorted objects of a deferred path through their passes of one type with one batch
// renderer: consecutive draws that share material, pass, transform sign, LOD fade, lightmaps,
// stencil reference and custom properties go out as one batch. Main thread.
#include <cstdint>
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/ForwardLighting/LightmapProbeTrackers.h"
#include "Runtime/Camera/PerObjectShaderState.h"

struct DeviceStencilState;
struct ForwardRenderObject;
struct PrePassContext;
struct RenderNode;
class SharedMaterialData;
class Shader;
class ShaderPass;
class SharedLightmapData;
class SubShader;

// What consecutive draws must share to be drawn as one batch.
struct ObjectPassKey
{
    const SharedMaterialData* material = nullptr;
    const ShaderPass* pass = nullptr;
    int32_t subShader = -1;
    bool oddNegativeScale = false;
    int32_t lodFadeMode = 0;
    uint32_t lightmaps = 0;
    uint32_t stencilReference = 0;
    uint32_t customProperties = 0;
    // The node's instancing bits, for a pass that can be instanced (0 otherwise).
    uint32_t instancing = 0;

    bool operator==(const ObjectPassKey& other) const;
};

class ObjectPassDrawer
{
public:
    // `passType` is a pass-type number of the shader tags (PREPASSBASE, PREPASSFINAL, DEFERRED).
    ObjectPassDrawer(const PrePassContext& context, int32_t passType);

    // Draws every pass of the type in the sub-shader; with a stencil state, binds it with the
    // reference whenever a new batch starts.
    void Draw(const ForwardRenderObject& object, int32_t subShaderIndex, uint32_t stencilReference, const DeviceStencilState* stencil);
    // Flushes the last batch and leaves instancing and the transform sign off.
    void Finish();
    // Room for batches of up to `objects` draws, before a loop over that many objects.
    void ExpectObjects(uint32_t objects) { m_Batch.ReservePending(objects); }
    // Deferred shading's G-buffer pass: with deferred reflections every object samples the
    // built-in black cube in both probe slots (the reflections pass adds the probes later);
    // otherwise each node's own probes, handed over when they change.
    void UseReflectionProbes(bool blackCube);
    // The G-buffer writes the shadow mask (G-buffer 4): probe occlusion then comes from the probes
    // for nodes without a baked lightmap.
    void UseShadowMaskBuffer(bool shadowMaskBuffer) { m_ShadowMaskBuffer = shadowMaskBuffer; }
    // The frame's lightmaps, bound for each batch with its node's indices (and its shadow-mask
    // lightmap as "tovan_ShadowMask" when the G-buffer writes the mask); null binds none.
    void UseLightmaps(const SharedLightmapData* lightmaps) { m_LightmapData = lightmaps; }

private:
    // The first passes of a sub-shader, as bits of which are of the drawer's type; found once for
    // each run of objects drawn with the same sub-shader. Passes past them are checked one by one.
    static const int32_t kMaskedPasses = 64;
    bool IsPassOfType(const ShaderPass* pass) const;
    uint64_t MaskOfPassesOfType(const SubShader& subShader);
    // The first pass of the type at or after `from`, or the pass count when there is none.
    int32_t NextPassOfType(const SubShader& subShader, uint64_t typed, int32_t from) const;

    const PrePassContext& m_Context;
    int32_t m_PassType;
    BatchRenderer m_Batch;
    LODFadeState m_LODFade;
    LightmapSTState m_Lightmaps;
    SHState m_SH;
    ReflectionProbeState m_ReflectionProbes;
    ProbeVolumeState m_ProbeVolume;
    ProbeOcclusionSetter m_ProbeOcclusion;
    const SubShader* m_MaskedSubShader = nullptr;
    uint64_t m_PassesOfType = 0;
    // What the last object's material, shader and sub-shader index gave: consecutive objects of
    // one material share it, so the shader's sub-shader and the material's disabled passes are
    // looked up once per run of them.
    struct RunShape
    {
        const SharedMaterialData* material = nullptr;
        const Shader* shader = nullptr;
        int32_t subShaderIndex = -1;
        const SubShader* subShader = nullptr;  // null: the objects of this run draw nothing
        uint64_t passesOfType = 0;
        int32_t passCount = 0;
        bool passTypeDisabled = false;
    };
    const RunShape& ShapeOfRun(const SharedMaterialData* material, const Shader* shader, int32_t subShaderIndex);
    RunShape m_Run;
    bool m_HasRun = false;
    ObjectPassKey m_Last;
    bool m_HasKey = false;
    bool m_ProbesPerNode = false;
    // The last node's reflection probes, SH and probe occlusion were the defaults (the default
    // blend, the ambient probe, no occlusion), which the trackers then hold.
    bool m_DefaultReflectionProbesSet = false;
    bool m_AmbientSHSet = false;
    bool m_NoProbeOcclusionSet = false;
    bool m_ShadowMaskBuffer = false;
    const SharedLightmapData* m_LightmapData = nullptr;
};

// The draw loops' reads of a node and of what it points to are misses when the node was filled on
// a worker thread: a loop starts fetching the node of an object some steps ahead, and the material
// entry and mesh data of a nearer one (whose node has arrived by then).
const uint32_t kPrefetchNodeAhead = 8;
const uint32_t kPrefetchNodeDataAhead = 4;
void PrefetchObjectNode(const PrePassContext& context, const ForwardRenderObject& object);
void PrefetchObjectNodeData(const PrePassContext& context, const ForwardRenderObject& object);
// Both, for object `i` of `count`, from the loop over them.
void PrefetchAheadOfObject(const PrePassContext& context, const ForwardRenderObject* objects, uint32_t i, uint32_t count);

// The material of the object's slot, or null for a slot the node does not have.
SharedMaterialData* MaterialOfObject(const ForwardRenderObject& object, const RenderNode& node);
// The object is lightmapped (static lightmap index below 0xFFFE) or lit by light probes.
bool IsLightmappedOrProbeLit(const PrePassContext& context, const ForwardRenderObject& object);
// Within the shadow distance by its view depth, or by the nearest point of its bounds along the
// view direction.
bool IsNodeInShadowDistance(const PrePassContext& context, uint32_t nodeIndex);

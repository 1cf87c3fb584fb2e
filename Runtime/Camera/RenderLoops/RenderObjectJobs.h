#pragma once
// The two camera passes that draw the whole visible scene with shaders other than the objects'
// own forward passes, run as render jobs:
// - the replacement pass draws every object with the sub-shader of a replacement shader chosen by
//   a tag (the depth-normals texture), each pass of it one by one;
// - the depth pass draws every opaque object (queue 2500 and below) through the shadow-caster
//   pass of its shader with directional hard-shadow keywords (the depth texture), batched.
// Each builds one list of draw items with a 64-bit key, sorts it on a worker, cuts it into
// ranges and has the device run one render job per range.
//
// Threads: built on the camera's rendering thread; the sort runs on a job worker; job bodies may
// run in parallel on graphics-job contexts and only read the sorted items and the node queue.
#include <cstdint>
#include "Runtime/Camera/RenderLoops/RenderJobs.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Transfer/InstanceID.h"

class Camera;
class RenderNodeQueue;
class Shader;
class SharedMaterialData;
struct CullResultsSharedData;
struct ForwardRenderObject;
struct RenderNode;

// What a pass draws with: a replacement shader and its tag id, or none (the objects' shaders).
struct ReplacementChoice
{
    Shader* replacementShader = nullptr;
    int32_t tagId = 0;
};

// From most to least significant: sub-shader (8 bits), the node's mesh index when statically
// batched else 0x3FFF (14), the top 10 bits of the distance's float bits, bits 1-8 of the
// material's instance id, the low 8 bits of the first sub-mesh, the node's mesh index (16).
uint64_t MakeRenderObjectSortKey(int32_t subShaderIndex, const RenderNode& node, InstanceID material, float distance);

// The sub-shader a material is drawn with under the choice; -1 when it is not drawn.
int32_t SelectRenderObjectSubShader(const SharedMaterialData& material, const ReplacementChoice& choice);

// The sub-mesh of a node's material slot: clamped to the static batch's sub-meshes.
uint32_t GetRenderObjectSubMesh(const RenderNode& node, int32_t materialIndex);

struct ReplacementDrawItem
{
    uint64_t sortKey;
    // The node's sorting key (low word) and sorting group word (high word).
    uint64_t sortingData;
    Shader* shader;
    uint32_t nodeIndex;
    int16_t subShaderIndex;
    int16_t materialIndex;
    float lodFade;
    // The order inside the node's sorting group; larger first among equal keys.
    uint16_t canvasOrder;
};

struct DepthDrawItem
{
    uint64_t sortKey;
    Shader* shader;
    uint32_t nodeIndex;
    int16_t subShaderIndex;
    int16_t materialIndex;
};

// Ascending by the low word of the sorting data, then the key, then descending canvas order.
bool ReplacementDrawItemLess(const ReplacementDrawItem& a, const ReplacementDrawItem& b);
// Ascending by the key, then the material index.
bool DepthDrawItemLess(const DepthDrawItem& a, const DepthDrawItem& b);
void SortReplacementDrawItems(ReplacementDrawItem* items, uint32_t count);
void SortDepthDrawItems(DepthDrawItem* items, uint32_t count);

// What both passes keep: a reference to the frame's node data, the sort fence and the camera's
// view matrix, which every job sets on its device.
class RenderObjectsJobData : public RenderJobData
{
public:
    RenderObjectsJobData(MemLabelIdentifier label, CullResultsSharedData& shared);
    ~RenderObjectsJobData() override;

    const RenderNodeQueue& GetNodes() const;
    // Runs on a job worker, scheduled into the sort fence.
    virtual void SortItems() = 0;

    CullResultsSharedData* shared;
    JobFence sortFence;
    Matrix4x4f viewMatrix;
    bool dynamicBatching = true;
};

class ReplacementObjectsJobData : public RenderObjectsJobData
{
public:
    ReplacementObjectsJobData(MemLabelIdentifier label, CullResultsSharedData& shared);

    void AddItem(uint32_t nodeIndex, const RenderNode& node, int32_t materialIndex, const ReplacementChoice& choice, float distance);
    void AddVisibleObjects(const Matrix4x4f& view, const ForwardRenderObject* objects, uint32_t count, const ReplacementChoice& choice);
    void AddNodes(const Matrix4x4f& view, const ReplacementChoice& choice);
    // Sorts, draws and releases the caller's reference.
    void Execute(GfxDevice& device, const ShaderPassContext& context);
    void SortItems() override;

    dynamic_array<ReplacementDrawItem> items;
};

class DepthPassObjectsJobData : public RenderObjectsJobData
{
public:
    DepthPassObjectsJobData(MemLabelIdentifier label, CullResultsSharedData& shared);

    void AddItem(uint32_t nodeIndex, const RenderNode& node, int32_t materialIndex, const ReplacementChoice& choice, float distance);
    void AddVisibleObjects(const Matrix4x4f& view, const ForwardRenderObject* objects, uint32_t count, const ReplacementChoice& choice,
                           bool noDynamicBatching);
    // Every node and material, except nodes that only cast shadows.
    void AddNodes(const Matrix4x4f& view, const ReplacementChoice& choice, bool noDynamicBatching);
    void Execute(GfxDevice& device, const ShaderPassContext& context);
    void SortItems() override;

    dynamic_array<DepthDrawItem> items;
    int32_t shadowProjection = 0;
    bool instancing = true;
};

// View-space z of the node's bounds centre (negative in front of the camera).
float GetNodeViewDepth(const Matrix4x4f& view, const RenderNode& node);

// The entry points; the camera gives the view matrix. The depth pass returns at once for an empty
// queue or record list.
void RenderReplacementObjects(GfxDevice& device, Camera& camera, CullResultsSharedData& shared, Shader* replacementShader, const char* tagName,
                              ShaderPassContext& context);
void RenderReplacementObjects(GfxDevice& device, Camera& camera, const ForwardRenderObject* objects, uint32_t count, CullResultsSharedData& shared,
                              Shader* replacementShader, const char* tagName, ShaderPassContext& context);
void RenderDepthPassObjects(GfxDevice& device, Camera& camera, CullResultsSharedData& shared, const ReplacementChoice& choice, bool noDynamicBatching,
                            ShaderPassContext& context);
void RenderDepthPassObjects(GfxDevice& device, Camera& camera, const ForwardRenderObject* objects, uint32_t count, CullResultsSharedData& shared,
                            const ReplacementChoice& choice, bool noDynamicBatching, ShaderPassContext& context);

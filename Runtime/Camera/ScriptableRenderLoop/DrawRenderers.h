#pragma once
// DrawRenderers commands of a render context: before replay each command becomes a job that
// walks the cull's render nodes, keeps the (node, material slot) pairs that pass the command's
// filter and have a pass of the wanted light mode, sorts the resulting draw records and splits
// them into ranges; at replay the ranges are drawn through the batch renderer, setting per-object
// values only when they change.
//
// The job data is reference counted (atomic): the submit holds the first reference; it holds one
// reference on the cull's shared data, so the cull may be destroyed before drawing ends.
#include <atomic>
#include <cstdint>
#include "Runtime/Camera/ScriptableRenderLoop/RenderLoopCommands.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Jobs/JobTypes.h"

class JobBatch;
class RenderNodeQueue;
class Shader;
class ShaderPass;
class SharedLightmapData;
class SharedMaterialData;
class SubShader;
struct CullResultsSharedData;
struct RenderNode;

struct DrawRecord
{
    Shader* shader;
    // Bits 0-15 the node's custom-properties hash, 16-23 the material data's flags, 24-31 the
    // shader and keyword hash.
    uint32_t sortKey;
    int32_t nodeIndex;
    int16_t renderQueue;
    uint16_t subMesh;
    int16_t stateGroup;
    uint16_t materialSlot;
    float sortDistance;
    float depth;
    uint32_t batchKey;
    SharedMaterialData* materialData;
    ShaderPass* pass;
    int32_t passIndex;
};

const int32_t kMaxDrawRenderersRanges = 16;

struct DrawRenderersRange
{
    int32_t start;
    int32_t count;
    int32_t rangeCount;
    // Where the range's walk over the callback nodes starts: the node index of the first one it
    // may run and the highest record queue seen before the range. Set from one walk over all
    // records, so that each callback node runs in exactly one range, where a single walk would
    // run it.
    uint32_t firstCallbackNode;
    int32_t startQueue;
};

struct DrawRenderersJob
{
    std::atomic<int32_t> refCount{1};
    JobFence fence;
    dynamic_array<DrawRecord> records = dynamic_array<DrawRecord>(kMemTempJobAlloc);
    DrawRenderersRecord settings;
    CullResultsSharedData* sharedData = nullptr;
    int32_t jobCount = 1;
    DrawRenderersRange ranges[kMaxDrawRenderersRanges] = {};
    int32_t rangeCount = 0;
    dynamic_array<RenderStateMapping> stateOverrides = dynamic_array<RenderStateMapping>(kMemDynamicArray);
    // A counted reference to the lightmap snapshot, for a command that binds lightmaps; null
    // without lightmap settings.
    SharedLightmapData* lightmaps = nullptr;

    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release destroys the job and drops its reference on the shared data.
    static void Release(DrawRenderersJob* job);
};

// min(W, max(1, min(16, 2W + 2, ceil(N / 256)))), and at least 1 even without workers, so that
// drawing never silently stops.
int32_t ComputeDrawRenderersJobCount(int32_t nodeCount, int32_t workerCount);

// Null (and an error) without cull results; null when the cull has no nodes. Otherwise the job,
// scheduled into the batch, with the worker count of the job system.
DrawRenderersJob* PrepareDrawRenderers(const DrawRenderersRecord& record, JobBatch& batch);
// The same with an injected worker count (tests).
DrawRenderersJob* PrepareDrawRenderersWithWorkers(const DrawRenderersRecord& record, JobBatch& batch, int32_t workerCount);

// The job's work, callable directly: filter, sort, split and place the callback nodes.
void RunDrawRenderersPrepare(DrawRenderersJob& job);
// The callback-node starts of every range of a split job.
void AssignCallbackNodeStarts(DrawRenderersJob& job);

// The filter over nodes [begin, end) of the queue, appending to out.
void FilterDrawRecords(const RenderNodeQueue& nodes, const DrawRenderersRecord& settings, int32_t begin, int32_t end, dynamic_array<DrawRecord>& out);
void SortDrawRecords(DrawRecord* records, int32_t count, const RenderNodeQueue& nodes, int32_t sortFlags);
// The first pass of the sub-shader whose "LIGHTMODE" tag value is `name`; -1 when none or when
// the material disables that pass.
int32_t FindShaderPassByLightMode(const SubShader& subShader, const SharedMaterialData& material, int32_t name);

// Draws every range, then releases the submit's reference. Null: nothing.
void DrawPreparedRenderers(DrawRenderersJob* job);
// Frees the command's state override list.
void FreeDrawRenderersStateList(DrawRenderersRecord& record);

// Refuses (with an error) a state block whose enumerated values lie outside the device's tables.
bool IsRenderStateBlockValid(const RenderStateBlock& block);

class Camera;
// The sorting part of draw settings from a camera: its matrices and position, sort flags 0, the
// orthographic sort from its transparency sort mode (its own projection by default), its previous
// view-projection and its device projection times world-to-camera.
void InitializeSortSettings(Camera& camera, DrawRenderersRecord& settings);

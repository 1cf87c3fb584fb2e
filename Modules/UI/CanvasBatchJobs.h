#pragma once
// The content rebuild of a canvas as jobs: fill batch elements from the render items (ranges of
// at least 1024 items), combine the ranges, sort by depth and build the batches, one after the
// other; the last job's fence becomes the canvas's build fence. The main thread only schedules.
// The jobs read the render items and write their own records and the canvas's batch data, so the
// main thread changes neither before the build fence.
#include <cstdint>
#include "Modules/UI/CanvasBatching.h"
#include "Modules/UI/CanvasRenderData.h"
#include "Runtime/Jobs/JobTypes.h"

// What one content rebuild needs of its canvas.
struct CanvasBatchSettingsForBuild
{
    bool screenSpace = false;           // the effective render mode is not world space
    float normalizedCellSize = 0.1f;    // the root's grid size, 0.1 for 0
    int32_t minimumCellSize = 120;
    int32_t channels = 0;               // ExtraVertexChannels
};

// Items without a rect to measure (no RectTransform, empty or non-finite bounds) use this cell.
const int32_t kDefaultCanvasCellSize = 120;

const int32_t kMinimumItemsPerFillJob = 1024;

// The fill's job count: ranges of at least kMinimumItemsPerFillJob items, at most
// min(16, 2 x workers + 2) of them, and at least one.
int32_t CanvasFillJobCount(int32_t itemCount, uint32_t workerCount);

// The larger extent times the normalized size, capped, truncated, at least 1; 120 when the
// product is not a finite number.
int32_t CanvasCellSizeFor(float width, float height, float normalizedCellSize);

// What one fill job remembers from item to item: the last materials it looked up and the mesh
// references it took, added to the mesh's count in one step per run of one mesh (the render items
// hold their own references meanwhile). Flush before the elements leave the job.
struct BatchElementFillState
{
    static const int kRememberedMaterials = 8;
    int32_t materialIds[kRememberedMaterials] = {};
    bool materialLoaded[kRememberedMaterials] = {};
    int32_t nextMaterialSlot = 0;
    CountedReferenceRun meshReferences;

    // Whether the material is an object in memory (looked up without loading).
    bool IsMaterialLoaded(int32_t id);
    void Flush() { meshReferences.Flush(); }
};

// Fills one element from sub-mesh k of an item when the piece can draw (the element is then
// drawable and holds a reference to the item's mesh data); otherwise only clears `drawable`.
void FillBatchElement(const CanvasRenderItem& item, int32_t subMesh, bool screenSpace, BatchElementFillState& state, UI::BatchElement& out);

// Drops the mesh data references of `count` items in one step per run of one mesh.
template<class T, class MeshOf>
void ReleaseMeshReferencesInRuns(const T* items, int32_t count, MeshOf meshOf)
{
    for (int32_t i = 0; i < count;)
    {
        SharedMeshData* mesh = meshOf(items[i]);
        int32_t run = 1;
        while (i + run < count && meshOf(items[i + run]) == mesh)
            ++run;
        if (mesh != nullptr)
            ReleaseSharedMeshData(mesh, run);
        i += run;
    }
}

// Schedules the fill, combine, sort and build jobs over `itemCount` items; nothing when any total
// is 0. `fence` receives the build's fence.
void ScheduleCanvasBatchJobs(UI::CanvasBatchData& batchData, const CanvasRenderItem* items, int32_t itemCount, int32_t vertexTotal,
                             int32_t indexTotal, const CanvasBatchSettingsForBuild& settings, float alpha, JobFence& fence);

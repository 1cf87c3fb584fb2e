#pragma once
// Keeps every registered renderer's transform-derived data (world and previous-frame matrices,
// world bounds, the scene's bounds entry, the transform type) in step with its Transform without
// touching renderers that did not move. Each renderer type registers callbacks; the manager ties
// the type to one system bit of the transform-change dispatch. A renderer is watched when its
// type's bit is set in its transform's interest bits; moving the transform, or MarkRendererDirty,
// sets the changed bit, and UpdateAll hands every changed transform to its type's job callback,
// spread over worker jobs. Types registered with identical callbacks share one bit and one pass.
//
// Registration, marking, adding and removing run on the main thread. Job callbacks run on workers
// inside TransformChangeDispatch::ProcessChangedInJobs, each batch touching only its own
// renderers' data and bounds entries; the scene must not change size while they run.
#include <cstdint>
#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Objects/Transform/TransformAccess.h"

class Renderer;
class RendererScene;

// The job data most renderer types use: the scene's bounds array and the pass's frame stamp.
// A type with job data of its own starts it with this record: the manager writes the stamp.
struct RendererUpdateJobData
{
    AABB* sceneBounds;
    int32_t frameStamp;
};

typedef void (*RendererPreUpdateCallback)(RendererScene& scene, uint32_t frameCounter);
typedef void* (*RendererPrepareCallback)(RendererScene& scene, MemLabelIdentifier label);
typedef void* (*RendererPrepareSingleCallback)(RendererScene& scene, Renderer& renderer, MemLabelIdentifier label);
typedef void (*RendererFinishCallback)(void* jobData, MemLabelIdentifier label);
typedef void (*RendererJobCallback)(void* jobData, uint32_t batchIndex, const TransformAccess* transforms, const uint64_t* changedMasks, uint32_t count);

class RendererUpdateManager
{
public:
    static const int32_t kSlotCount = kRendererTypeCount;

    RendererUpdateManager();

    // Each renderer class registers once, from its class initialisation.
    void RegisterRendererType(RendererType type, RendererJobCallback job, RendererPrepareCallback prepare,
                              RendererPrepareSingleCallback prepareSingle, RendererFinishCallback finish);
    void SetPreUpdateCallback(RendererType type, RendererPreUpdateCallback callback) { m_Slots[type].preUpdate = callback; }
    // Releases every system bit this manager reserved.
    void UnregisterAllSystems();

    // Starts watching the renderer's transform; the renderer is updated at the next UpdateAll.
    void AddRenderer(Renderer& renderer);
    void RemoveRenderer(Renderer& renderer);
    // Marks the transform changed for every renderer type that watches it.
    void MarkRendererDirty(Renderer& renderer);
    bool IsRendererUpToDate(Renderer& renderer) const;

    void RunPreUpdateCallbacks(RendererScene& scene);
    void UpdateAll(RendererScene& scene);
    // Brings one renderer's data up to date now; its changed bit stays for the next UpdateAll.
    void UpdateRendererNow(Renderer& renderer, RendererScene& scene);

    uint64_t GetDirtyMask() const { return m_DirtyMask; }
    int32_t GetSystemBit(RendererType type) const { return m_Slots[type].systemBit; }
    // Advanced by the frame-start stage in frames that render motion vectors.
    uint32_t GetFrameCounter() const { return m_FrameCounter; }
    void IncrementFrameCounter() { ++m_FrameCounter; }

    // The default job data: allocated with the given label, frame stamp -1.
    static void* PrepareDefaultJobData(RendererScene& scene, MemLabelIdentifier label);
    static void* PrepareDefaultSingleJobData(RendererScene& scene, Renderer& renderer, MemLabelIdentifier label);
    static void FinishDefaultJobData(void* jobData, MemLabelIdentifier label);

private:
    struct Slot
    {
        RendererPreUpdateCallback preUpdate;
        int32_t systemBit;
        RendererPrepareCallback prepare;
        RendererPrepareSingleCallback prepareSingle;
        RendererFinishCallback finish;
        RendererJobCallback job;
        uint8_t ownsBit;
    };
    struct ChangeBits;
    static ChangeBits GetChangeBits(Renderer& renderer);

    Slot m_Slots[kSlotCount];
    uint64_t m_DirtyMask;
    int32_t m_LastPreviousTransformFrame;
    uint32_t m_FrameCounter;
};

RendererUpdateManager& GetRendererUpdateManager();
RendererUpdateManager* GetRendererUpdateManagerPtr();
void CreateRendererUpdateManager();
void DestroyRendererUpdateManager();

// The work every renderer type's job callback does for one renderer: the world matrix of its
// render transform, the previous-frame matrix kept once per frame stamp, the transform type, the
// world bounds from the local bounds, and the bounds entry in the scene (scratch storage for an
// unregistered renderer). `access` is the renderer's render transform.
void UpdateRendererTransformInfo(Renderer& renderer, TransformAccess access, RendererUpdateJobData& data);
// The first renderer of `type` on the game object of the transform at `access`, or null.
Renderer* FindRendererOfType(TransformAccess access, RendererType type);
// The job callback's work for a batch of changed transforms whose renderers of `type` use the
// default job data: UpdateRendererTransformInfo for each renderer found.
void UpdateRenderersOfType(RendererType type, RendererUpdateJobData& data, const TransformAccess* transforms, uint32_t count);

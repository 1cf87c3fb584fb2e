#include "Modules/Animation/Animator/AnimatorUpdate.h"
#include <algorithm>
#include "Modules/Animation/Animator/AnimationPlayableOutput.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/Internal/AnimationCallbackGuard.h"
#include "Modules/Animation/Animator/StateMachineBehaviourDispatcher.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"

namespace
{
struct AnimatorJobRecord
{
    TransformHierarchy* hierarchy = nullptr;
    // Every Transform write of the record carries it: animate-physics Animators mark their writes
    // as animation writes, so that physics picks them up.
    uint64_t interestMask = 0;
    Animator* animator = nullptr;
    // Nearly every Animator has one source: the list refers to the record's own first source and
    // allocates only when a second joins, which copies the first into the list's own memory.
    WeightedPlayable firstSource{};
    WeightedPlayableList sources{kMemTempAlloc};
    AnimationEventList events{kMemTempAlloc};
};

// Records that run in one job, one after another: records reaching a common playable, or records
// of one Transform hierarchy. Every batch is a run of one ordered list, so that a frame makes two
// arrays for its batches, not one per batch.
struct RecordBatch
{
    uint32_t first = 0;
    uint32_t count = 0;
};

struct BatchList
{
    dynamic_array<AnimatorJobRecord*> order{kMemTempAlloc};
    dynamic_array<RecordBatch> batches{kMemTempAlloc};
};

enum Pass
{
    kPreparePass,
    kProcessPass,
};


bool PassesCulling(const Animator& animator, Pass pass)
{
    if (pass == kProcessPass)
        return animator.GetVisible() != 0;
    return animator.IsFirstEvaluation() || animator.GetVisible() != 0 || animator.GetCullingMode() != 2;
}

AnimatorJobRecord* FindRecord(dynamic_array<AnimatorJobRecord*>& records, const Animator* animator)
{
    for (AnimatorJobRecord* record : records)
        if (record->animator == animator)
            return record;
    return nullptr;
}

// The records live in `storage`, reserved once for every output (an output adds one record at
// most), so that the pointers to them stay valid.
void CollectRecords(PlayableOutput* const* outputs, int32_t count, Pass pass, bool force, dynamic_array<AnimatorJobRecord>& storage,
    dynamic_array<AnimatorJobRecord*>& records)
{
    if (count <= 0)
        return;
    if (!storage.reserve(size_t(count)) || !records.reserve(size_t(count)))
    {
        ErrorString("Out of memory for the Animators' frame; they are not updated this frame");
        return;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        AnimationPlayableOutput& output = *static_cast<AnimationPlayableOutput*>(outputs[i]);
        Animator* animator = output.GetTarget();
        Playable* sourcePlayable = output.GetSourcePlayable();
        if (animator == nullptr || sourcePlayable == nullptr)
            continue;
        if (!force && !animator->GetEnabled())
            continue;
        if (!animator->EnsureInitialized() || !PassesCulling(*animator, pass))
            continue;
        AnimationPlayable* source = Animator::ResolveSource(BoundPlayable{output.GetHandle(), sourcePlayable->GetHandle(), output.GetSourceInputPort()});
        if (source == nullptr)
            continue;
        const WeightedPlayable weighted{output.GetWeight(), source->GetHandle()};
        AnimatorJobRecord* record = animator->GetBoundPlayables().size() > 1 ? FindRecord(records, animator) : nullptr;
        if (record != nullptr)
        {
            record->sources.push_back(weighted);
            continue;
        }
        storage.push_back(AnimatorJobRecord());
        record = &storage.back();
        record->animator = animator;
        record->hierarchy = animator->GetGameObject().QueryTransform()->GetTransformAccess().hierarchy;
        record->interestMask = animator->GetUpdateMode() == Animator::kUpdateModeAnimatePhysics
            ? TransformChangeDispatch::Get().GetInterestMask(kTransformAnimationWriteChange) : 0;
        // The record stays where it is: the storage was reserved for every output.
        record->firstSource = weighted;
        record->sources.assign_external(&record->firstSource, &record->firstSource + 1);
        records.push_back(record);
    }
    // Bindings are refreshed here, on the main thread: a playable two Animators reach must not be
    // reallocated by two jobs.
    for (AnimatorJobRecord* record : records)
        RefreshSourceBindings(record->sources, record->animator->GetEvaluationConstant());
}

// ---- Batches ------------------------------------------------------------------------------------

void CollectReachable(AnimationPlayable& playable, uint32_t record, dynamic_array<std::pair<const void*, uint32_t>>& reached)
{
    reached.push_back({&playable, record});
    for (int32_t i = 0; i < playable.GetInputCount(); ++i)
        if (AnimationPlayable* input = AnimationPlayable::GetAnimationInput(&playable, i))
            CollectReachable(*input, record, reached);
}

uint32_t FindRoot(dynamic_array<uint32_t>& parent, uint32_t i)
{
    while (parent[i] != i)
    {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

// One batch per set of records that share a playable, records in their collected order.
void BatchByPlayable(const dynamic_array<AnimatorJobRecord*>& records, BatchList& list)
{
    dynamic_array<std::pair<const void*, uint32_t>> reached(kMemTempAlloc);
    for (uint32_t r = 0; r < records.size(); ++r)
        for (const WeightedPlayable& source : records[r]->sources)
            if (AnimationPlayable* playable = ResolveWeightedSource(source))
                CollectReachable(*playable, r, reached);
    std::sort(reached.begin(), reached.end());
    dynamic_array<uint32_t> parent(kMemTempAlloc);
    parent.resize_uninitialized(records.size());
    for (uint32_t r = 0; r < records.size(); ++r)
        parent[r] = r;
    for (size_t i = 1; i < reached.size(); ++i)
        if (reached[i].first == reached[i - 1].first)
            parent[FindRoot(parent, reached[i].second)] = FindRoot(parent, reached[i - 1].second);
    // Batches numbered by their first record; each record's batch, then the runs' places in the
    // one order, then the records placed in their runs.
    dynamic_array<int32_t> batchOfRoot(kMemTempAlloc);
    batchOfRoot.resize_initialized(records.size(), -1);
    dynamic_array<uint32_t> batchOfRecord(kMemTempAlloc);
    batchOfRecord.resize_uninitialized(records.size());
    dynamic_array<RecordBatch>& batches = list.batches;
    for (uint32_t r = 0; r < records.size(); ++r)
    {
        const uint32_t root = FindRoot(parent, r);
        if (batchOfRoot[root] < 0)
        {
            batchOfRoot[root] = int32_t(batches.size());
            batches.push_back(RecordBatch());
        }
        batchOfRecord[r] = uint32_t(batchOfRoot[root]);
        ++batches[batchOfRecord[r]].count;
    }
    uint32_t next = 0;
    for (RecordBatch& batch : batches)
    {
        batch.first = next;
        next += batch.count;
        batch.count = 0;
    }
    list.order.resize_uninitialized(records.size());
    for (uint32_t r = 0; r < records.size(); ++r)
    {
        RecordBatch& batch = batches[batchOfRecord[r]];
        list.order[batch.first + batch.count++] = records[r];
    }
}

// One batch per Transform hierarchy.
void BatchByHierarchy(const dynamic_array<AnimatorJobRecord*>& records, BatchList& list)
{
    dynamic_array<AnimatorJobRecord*>& sorted = list.order;
    sorted = records;
    std::stable_sort(sorted.begin(), sorted.end(), [](const AnimatorJobRecord* a, const AnimatorJobRecord* b) { return a->hierarchy < b->hierarchy; });
    for (uint32_t i = 0; i < sorted.size(); ++i)
    {
        if (i == 0 || sorted[i]->hierarchy != sorted[i - 1]->hierarchy)
            list.batches.push_back(RecordBatch{i, 0});
        ++list.batches.back().count;
    }
}

// One batch per record, for work that touches only its own Animator's data.
void BatchEach(const dynamic_array<AnimatorJobRecord*>& records, BatchList& list)
{
    list.order = records;
    list.batches.resize_uninitialized(records.size());
    for (uint32_t i = 0; i < records.size(); ++i)
        list.batches[i] = RecordBatch{i, 1};
}

// A round of jobs costs a worker's wake and, when the last job runs on a worker, the main thread's
// sleep and wake on its semaphore: some tens of microseconds on a busy machine, more than the work
// of a few Animators, and every frame pays it up to three times. Fewer records than this run on
// the calling thread; the batches keep the order and grouping they have as jobs.
const size_t kRecordsWorthJobs = 32;

// Runs `work` on every record of every batch: one job per batch, records of a batch in order.
template<void (*Work)(AnimatorJobRecord&)>
void RunBatches(BatchList& list)
{
    auto job = [](void* userData, uint32_t index) {
        BatchList& batches = *static_cast<BatchList*>(userData);
        const RecordBatch& batch = batches.batches[index];
        for (uint32_t i = 0; i < batch.count; ++i)
            Work(*batches.order[batch.first + i]);
    };
    if (list.batches.empty())
        return;
    if (!JobSystemExists() || list.order.size() < kRecordsWorthJobs)
    {
        for (uint32_t i = 0; i < list.batches.size(); ++i)
            job(&list, i);
        return;
    }
    JobFence fence;
    ScheduleJobForEach(fence, job, &list, uint32_t(list.batches.size()));
    SyncJobFence(fence);
}

// ---- Job work -----------------------------------------------------------------------------------

void RootMotionWork(AnimatorJobRecord& record)
{
    record.animator->UpdateRootStateFromTransform();
    record.animator->RootMotionPass(record.sources);
    record.animator->CollectEvents(record.sources, record.events);
}

void PoseWork(AnimatorJobRecord& record)
{
    record.animator->UpdateRootStateFromTransform();
    record.animator->PosePass(record.sources);
}

void SolveWork(AnimatorJobRecord& record)
{
    record.animator->UpdateRootStateFromTransform();
    record.animator->SolveHumanPose();
}

void WriteWork(AnimatorJobRecord& record)
{
    record.animator->WriteTransforms(record.interestMask);
}

float FrameDeltaTime(PlayableOutput* const* outputs, int32_t count)
{
    PlayableGraph* graph = count > 0 ? outputs[0]->GetGraph() : nullptr;
    return graph != nullptr ? float(graph->GetLastDeltaTime()) : 0.0f;
}

// ---- Passes -------------------------------------------------------------------------------------

void PreparePass(PlayableOutput* const* outputs, int32_t count, bool force, float deltaTime)
{
    // Outputs without a source still bind their Animator.
    for (int32_t i = 0; i < count; ++i)
    {
        AnimationPlayableOutput& output = *static_cast<AnimationPlayableOutput*>(outputs[i]);
        if (output.GetTarget() != nullptr && output.GetSourcePlayable() == nullptr)
            (void)output.GetTarget()->EnsureInitialized();
    }
    dynamic_array<AnimatorJobRecord> storage(kMemTempAlloc);
    dynamic_array<AnimatorJobRecord*> records(kMemTempAlloc);
    CollectRecords(outputs, count, kPreparePass, force, storage, records);
    for (AnimatorJobRecord* record : records)
        record->animator->PrepareFrame(deltaTime);
    BatchList batches;
    BatchByPlayable(records, batches);
    RunBatches<&RootMotionWork>(batches);
    {
        AnimationCallbackGuard guard;
        for (AnimatorJobRecord* record : records)
        {
            Animator& animator = *record->animator;
            if (animator.IsBoundWithCurves())
                animator.FireEvents(record->events);
            if (animator.IsAvatarBound() && animator.HasStateMachineBehaviours())
                animator.SendStateMachineBehaviourMessages(kStateEnterMessage | kStateUpdateMessage | kStateExitMessage);
        }
    }
    for (AnimatorJobRecord* record : records)
    {
        Animator& animator = *record->animator;
        animator.AdvanceControllersFirstEval();
        if (animator.IsBoundWithCurves())
            animator.ApplyRootMotion(record->interestMask);
        // The process pass skips an invisible Animator: its frame ends here.
        if (animator.GetVisible() == 0)
            animator.EndRootStateFrame(deltaTime);
    }
}

// Solves the human poses and writes them, for the humans whose pass flags ask for it.
void SolveAndWriteHumans(BatchList& solves, BatchList& writes)
{
    RunBatches<&SolveWork>(solves);
    RunBatches<&WriteWork>(writes);
}

// The IK callbacks of each layer index, each round followed by a solve and a write of the humans
// whose layer asked for it. A callback may unbind its Animator; it is then skipped.
void RunIKLoop(const dynamic_array<AnimatorJobRecord*>& humans, int32_t layerCount, BatchList& solves, BatchList& writes)
{
    for (int32_t layer = 0; layer < layerCount; ++layer)
    {
        for (AnimatorJobRecord* record : humans)
            if (record->animator->IsAvatarBound())
                record->animator->RunIKPass(layer);
        SolveAndWriteHumans(solves, writes);
    }
}

void ProcessPass(PlayableOutput* const* outputs, int32_t count, bool force)
{
    dynamic_array<AnimatorJobRecord> storage(kMemTempAlloc);
    dynamic_array<AnimatorJobRecord*> records(kMemTempAlloc);
    CollectRecords(outputs, count, kProcessPass, force, storage, records);
    dynamic_array<AnimatorJobRecord*> humans(kMemTempAlloc);
    int32_t layerCount = 0;
    for (AnimatorJobRecord* record : records)
    {
        Animator& animator = *record->animator;
        animator.BeginPosePass();
        if (animator.GetEvaluationConstant().isHuman)
        {
            humans.push_back(record);
            layerCount = std::max(layerCount, animator.GetMaxLayerCount());
        }
    }
    BatchList evaluation;
    BatchByPlayable(records, evaluation);
    RunBatches<&PoseWork>(evaluation);
    if (!humans.empty())
    {
        BatchList solves;
        BatchEach(humans, solves);
        BatchList humanWrites;
        BatchByHierarchy(humans, humanWrites);
        SolveAndWriteHumans(solves, humanWrites);
        RunIKLoop(humans, layerCount, solves, humanWrites);
    }
    BatchList writes;
    BatchByHierarchy(records, writes);
    RunBatches<&WriteWork>(writes);
    {
        AnimationCallbackGuard guard;
        for (AnimatorJobRecord* record : records)
            record->animator->WriteProperties();
    }
}
}

void UpdateAnimators(PlayableOutput* const* outputs, int32_t count, bool prepare, bool process, bool force)
{
    const float deltaTime = FrameDeltaTime(outputs, count);
    if (prepare)
        PreparePass(outputs, count, force, deltaTime);
    if (process)
        ProcessPass(outputs, count, force);
}

void PrepareAnimatorsStage(PlayableOutput* const* outputs, int32_t count)
{
    UpdateAnimators(outputs, count, true, false, false);
}

void ProcessAnimatorsStage(PlayableOutput* const* outputs, int32_t count)
{
    UpdateAnimators(outputs, count, false, true, false);
}

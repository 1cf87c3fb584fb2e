/*
 * Keeps the table of LOD groups and, for each camera, the masks and fades last selected for it.
 * AddLODGroup takes a record, and UpdateLODGroupParameters turns the group's screen heights into
 * the distances and fade words that selection reads. For a cull, PrepareLODDataForCull lets the
 * global manager catch up with changed transforms, then has each collected manager evaluate the
 * camera and purge stale ones. The camera arrays run parallel to the record table, so whatever
 * changes the table's length must change theirs too. Transform tracking needs
 * InitializeLODGroupManager to have run first.
 */
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Core/Containers/IndexFreeList.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/TerrainModuleInterface.h"
#include "Runtime/Graphics/LOD/LODGroup.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"

namespace
{
LODGroupManager* s_GlobalManager = nullptr;
IndexFreeList* s_ManagerIDs = nullptr;
// Both systems are registered together, so the code tests only s_MoveSystem to learn whether
// tracking is available; -1 means not yet registered.
int32_t s_MoveSystem = -1;
int32_t s_ScaleSystem = -1;

// Created on first use, so whichever manager is constructed first brings the list into being.
// CleanupLODGroupManager deletes it.
IndexFreeList& ManagerIDs()
{
    // Entry 0 is never handed out, so the first manager (the global one) gets id 0.
    if (s_ManagerIDs == nullptr)
        s_ManagerIDs = TOVAN_NEW(IndexFreeList, kMemRenderer)(kMemRenderer);
    return *s_ManagerIDs;
}

// Lets one 32-bit word hold either a band width or a sentinel: a positive float has its top bit
// clear, while the kLODFade sentinels have it set. WordAsFloat in the selection code reverses
// this.
uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The group ends in a billboard when its last level lists exactly one renderer, a billboard one.
bool EndsInBillboard(const LODGroup& group, uint32_t count)
{
    if (count == 0)
        return false;
    const LOD& last = group.GetLOD(count - 1);
    if (last.renderers.size() != 1)
        return false;
    const Renderer* renderer = last.renderers[0].renderer;
    return renderer != nullptr && renderer->GetRendererType() == kRendererBillboard;
}

Transform* GroupTransform(const LODGroup& group)
{
    GameObject* go = group.GetGameObjectPtr();
    return go != nullptr ? go->QueryComponent<Transform>() : nullptr;
}

// Change dispatch reports transforms, not groups, so both the move job and the rescale pass come
// back through the game object. Null means there is no group to update.
LODGroup* FindGroup(Transform* transform)
{
    GameObject* go = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    return go != nullptr ? go->QueryComponent<LODGroup>() : nullptr;
}

// Moved transforms: the reference point of each group's record, through the hierarchy.
void UpdateWorldReferencePointsJob(void* userData, uint32_t, const TransformAccess* transforms, const uint64_t*, uint32_t count)
{
    LODGroupManager& manager = *static_cast<LODGroupManager*>(userData);
    for (uint32_t i = 0; i < count; ++i)
    {
        const TransformAccess& access = transforms[i];
        LODGroup* group = FindGroup(access.hierarchy->mainThreadTransforms[access.index]);
        if (group == nullptr)
            continue;
        // Index 0 means the group holds no record, and the upper bound keeps the write below
        // inside the table.
        const uint32_t index = group->GetLODGroupIndex();
        if (index == 0 || index >= manager.GetRecordCount())
            continue;
        // Writes the reference point alone: distances and fade words derive from the world size,
        // which this path leaves as it was.
        manager.GetRecord(index).worldReferencePoint = access.hierarchy->TransformPoint(int32_t(access.index), group->GetLocalReferencePoint());
    }
}
}

LODGroupManager::LODGroupManager(MemLabelIdentifier label)
    : m_Label(label), m_Records(label), m_LODBias(1.0f), m_MaximumLODLevel(0), m_CrossFadeAnimationDuration(0.5f), m_Cameras(label)
{
    // Entry 0 is reserved, so the first allocation answers 1 and becomes id 0. The destructor adds
    // the 1 back before freeing the entry.
    m_ManagerID = int32_t(ManagerIDs().Allocate()) - 1;
    // Occupying slot 0 lets index 0 mean "no record" everywhere, including as the failure answer
    // of AddRecord.
    LODGroupRecord zero;
    m_Records.push_back(zero);
}

LODGroupManager::~LODGroupManager()
{
    for (CameraLODData* data : m_Cameras)
        TOVAN_DELETE(data, m_Label);
    m_Cameras.clear();
    // CleanupLODGroupManager deletes the id list, so a manager destroyed after that has no list to
    // give its id back to.
    if (s_ManagerIDs != nullptr)
        s_ManagerIDs->Free(uint32_t(m_ManagerID + 1));
}

uint32_t LODGroupManager::AddRecord(const LODGroupRecord& record)
{
    if (m_Records.size() >= kMaximumLODGroupRecords)
        return 0;
    const uint32_t index = uint32_t(m_Records.size());
    m_Records.push_back(record);
    // Index i must name the same group in the records and in each camera's arrays. Mask 0 shows
    // nothing and gives a timed fade no earlier level to start from.
    for (CameraLODData* data : m_Cameras)
    {
        data->masks.push_back(0);
        data->fades.push_back(0.0f);
    }
    return index;
}

uint32_t LODGroupManager::AddLODGroup(LODGroup& group, const Vector3f& worldReferencePoint, bool trackTransformChanges, float worldSize)
{
    LODGroupRecord record;
    // A blank record is appended first to obtain the index; UpdateLODGroupParameters fills it in
    // below. SetLODGroupIndex is not called here, the index is only returned.
    const uint32_t index = AddRecord(record);
    if (index == 0)
    {
        WarningStringObject("Reaching maximum allowed number of LODGroups. Skipping.", group.GetInstanceID());
        return 0;
    }
    // Interest goes to both systems because they lead to different work: a move refreshes only the
    // reference point, a rescale rebuilds the whole record.
    if (trackTransformChanges && s_MoveSystem >= 0)
        if (Transform* transform = GroupTransform(group))
        {
            const TransformAccess access = transform->GetTransformAccess();
            TransformChangeDispatch::Get().SetSystemInterested(access, s_MoveSystem, true);
            TransformChangeDispatch::Get().SetSystemInterested(access, s_ScaleSystem, true);
        }
    UpdateLODGroupParameters(index, group, worldReferencePoint, worldSize);
    return index;
}

void LODGroupManager::RemoveLODGroup(uint32_t index)
{
    if (index == 0 || index >= m_Records.size())
        return;
    // Records added without a group (AddRecord) have no transform and no renderers to rewrite.
    if (s_MoveSystem >= 0 && m_Records[index].group != nullptr)
        if (Transform* transform = GroupTransform(*m_Records[index].group))
        {
            const TransformAccess access = transform->GetTransformAccess();
            TransformChangeDispatch& dispatch = TransformChangeDispatch::Get();
            // Groups added without tracking never had interest set by AddLODGroup, so there may be
            // nothing to withdraw.
            if (!access.IsNull() && dispatch.IsSystemInterested(access, s_MoveSystem))
            {
                dispatch.SetSystemInterested(access, s_MoveSystem, false);
                dispatch.SetSystemInterested(access, s_ScaleSystem, false);
            }
        }
    // Fills the hole with the last record to keep the table dense. With records 0 to 4, removing 2
    // moves record 4 into slot 2, tells its group the new index, and shrinks the table to 4
    // entries. When the last record itself is removed, nobody needs telling.
    const uint32_t last = uint32_t(m_Records.size()) - 1;
    if (index != last && m_Records[last].group != nullptr)
        m_Records[last].group->SetLODGroupIndex(index);
    m_Records[index] = m_Records[last];
    m_Records.resize_uninitialized(last);
    // The moved group's mask and fade travel with its record, so a timed blend under way goes on
    // for the same group.
    for (CameraLODData* data : m_Cameras)
    {
        data->masks[index] = data->masks[last];
        data->fades[index] = data->fades[last];
        data->masks.resize_uninitialized(last);
        data->fades.resize_uninitialized(last);
    }
}

void LODGroupManager::UpdateLODGroupParameters(uint32_t index, LODGroup& group, const Vector3f& worldReferencePoint, float worldSize)
{
    if (index == 0 || index >= m_Records.size())
        return;
    // forcedLODMask is not written anywhere below, so a forced level outlives a parameter update.
    LODGroupRecord& record = m_Records[index];
    // Levels beyond the record's eight are never read, whatever the group's list holds.
    const uint32_t count = group.GetLODCount();
    record.worldReferencePoint = worldReferencePoint;
    record.worldSize = worldSize;
    record.group = &group;
    record.cullDistance = 0.0f;
    record.lodCount = count;
    for (int32_t i = 0; i < kMaximumLODLevels; ++i)
    {
        record.lodDistances[i] = 0.0f;
        record.fadeWords[i] = 0;
    }
    const int32_t mode = group.GetFadeMode();
    uint32_t firstFading = 0;
    if (mode == kLODFadeModePercentage)
    {
        if (count == 0)
            return;
        // Levels before firstFading get the percentage fade, those from it on cross-fade. Four
        // levels ending in a billboard give 2: levels 0 and 1 use percentages, while 2 blends into
        // the billboard and 3 fades out. Without the billboard it would be 3.
        firstFading = EndsInBillboard(group, count) ? (count >= 2 ? count - 2 : 0) : count - 1;
    }
    // An empty group keeps a cull distance of 0, and selection gives it mask 0.
    if (count == 0)
        return;
    // A group of nearly no size keeps its distances but gets no fade words, so its levels switch
    // at once.
    const bool tiny = std::fabs(worldSize) <= 1e-6f;
    float maximum = 0.0f;
    for (uint32_t i = 0; i < count; ++i)
    {
        const LOD& level = group.GetLOD(i);
        // The distance at which the group's height on screen drops to the level's threshold: size
        // 3 with heights 0.5 and 0.25 gives 6 and 12. The camera's field of view is left out here
        // and multiplied into the distance by CalculateLODMasks.
        const float distance = worldSize / level.screenRelativeHeight;
        record.lodDistances[i] = distance;
        record.fadeWords[i] = 0;
        // Keeps the largest end instead of the last one, so the cull distance covers each level
        // even if the heights do not descend.
        maximum = distance > maximum ? distance : maximum;
        if (tiny)
            continue;
        if (i >= firstFading && mode != kLODFadeModeNone)
        {
            // Only levels after the first fading one may blend in from their finer neighbour. The
            // first has either no finer level or one that uses the percentage fade.
            if (group.GetAnimateCrossFading())
                record.fadeWords[i] = i > firstFading ? kLODFadeAnimatedFromFiner : kLODFadeAnimated;
            if (i == kMaximumLODLevels - 1)
            {
                // No mask bit is left for "culled" after the eighth level, so it cannot fade out.
                if (level.renderers.size() != 0)
                    LogFormatted(kLogScriptingWarning, __FILE__, __LINE__, group.GetInstanceID(), "Cross-fading from LOD%d to Culled is disabled.", kMaximumLODLevels - 1);
                continue;
            }
            if (!group.GetAnimateCrossFading() && level.fadeTransitionWidth > 1e-5f)
            {
                const float previous = i == 0 ? 1.0f : group.GetLOD(i - 1).screenRelativeHeight;
                // The width is a fraction of the gap between two heights, turned into a distance.
                // For size 3, heights 0.5 and 0.25 and a fraction of 0.5, level 1's band starts at
                // height 0.375, which is distance 8; its end is 12, so the width stored is 4.
                const float bandStart = level.screenRelativeHeight + (previous - level.screenRelativeHeight) * level.fadeTransitionWidth;
                const float width = distance - worldSize / bandStart;
                // A negative width would have its top bit set and be read as something other than
                // a width, so it is stored as 0, no fade.
                record.fadeWords[i] = width > 0.0f ? FloatBits(width) : 0;
            }
        }
        else if (i < firstFading && mode == kLODFadeModePercentage)
            record.fadeWords[i] = kLODFadePercentage;
    }
    record.cullDistance = maximum;
}

// The count includes record 0, so n groups need n + 1.
void LODGroupManager::Reserve(uint32_t count)
{
    m_Records.reserve(count);
    for (CameraLODData* data : m_Cameras)
    {
        data->masks.reserve(count);
        data->fades.reserve(count);
    }
}

void LODGroupManager::Clear()
{
    // Entry 0 stays in the records and in the camera arrays, keeping their lengths equal. The
    // cameras themselves remain, with their evaluation times.
    m_Records.resize_uninitialized(1);
    for (CameraLODData* data : m_Cameras)
    {
        data->masks.resize_uninitialized(1);
        data->fades.resize_uninitialized(1);
    }
}

void LODGroupManager::ClearForcedLODs()
{
    for (LODGroupRecord& record : m_Records)
        record.forcedLODMask = 0;
}

void LODGroupManager::UpdateChangedTransforms()
{
    if (s_MoveSystem < 0)
        return;
    TransformChangeDispatch& dispatch = TransformChangeDispatch::Get();
    dispatch.ProcessChangedInJobs(uint64_t(1) << s_MoveSystem, &UpdateWorldReferencePointsJob, this, nullptr);
    dynamic_array<TransformAccess> scaled(kMemTempAlloc);
    // A new scale changes the world size and with it the distances and band widths, so these
    // groups need the full rebuild that a mere move does not.
    dispatch.GetAndClearChangedTransforms(s_ScaleSystem, scaled);
    for (const TransformAccess& access : scaled)
    {
        LODGroup* group = FindGroup(access.hierarchy->mainThreadTransforms[access.index]);
        if (group != nullptr && group->GetLODGroupIndex() != 0)
            UpdateLODGroupParameters(group->GetLODGroupIndex(), *group, group->GetWorldReferencePoint(), group->GetWorldSpaceSize());
    }
}

LODDataSet LODGroupManager::GetCameraLODData(int32_t cameraID, const LODCameraParameters& parameters, const LODEvaluationTime& time)
{
    CameraLODData* data = nullptr;
    for (CameraLODData* candidate : m_Cameras)
        if (candidate->cameraID == cameraID)
        {
            data = candidate;
            break;
        }
    if (data == nullptr)
    {
        data = TOVAN_NEW(CameraLODData, m_Label){cameraID, 0.0, -1, dynamic_array<uint8_t>(m_Label), dynamic_array<float>(m_Label)};
        // Sized to the table as it stands; adding, removing and clearing keep the lengths equal
        // from here on. With zero masks there is no previous level, so the first evaluation shows
        // its choice at once, without a timed blend.
        data->masks.resize_initialized(m_Records.size(), 0);
        data->fades.resize_initialized(m_Records.size(), 0.0f);
        m_Cameras.push_back(data);
    }
    // The shadow and main culls of one frame may lie more than a millisecond apart on a slow
    // machine: a timed cross-fade must still advance once per frame.
    const bool first = data->lastEvaluationFrame < 0;
    // When this test fails, the parameters and delta time passed in go unused and the stored
    // levels are returned. Timed fades rely on that: a second evaluation in the same frame would
    // add the frame's delta time twice.
    if (first || (time.frame != data->lastEvaluationFrame && time.now - data->lastEvaluationTime > 0.001))
    {
        data->lastEvaluationTime = time.now;
        data->lastEvaluationFrame = time.frame;
        CalculateLODMasks(parameters, data->masks.data(), data->fades.data(), time.deltaTime);
    }
    // The set borrows the camera's arrays, so it holds only until the table changes length or this
    // camera's data is freed.
    return LODDataSet{data->masks.data(), data->fades.data(), uint32_t(data->masks.size())};
}

void LODGroupManager::FreeCamera(uint32_t position)
{
    TOVAN_DELETE(m_Cameras[position], m_Label);
    // The last camera takes the freed position, so the order of m_Cameras is not kept and a loop
    // must look at the same position again.
    m_Cameras[position] = m_Cameras.back();
    m_Cameras.pop_back();
}

void LODGroupManager::PurgeStaleCameraLODData(double now)
{
    for (uint32_t i = 0; i < m_Cameras.size();)
    {
        // After more than a full cross-fade without evaluation, no blend is worth continuing; a
        // returning camera starts afresh in GetCameraLODData. The index stays put after a removal
        // because another camera has moved into it.
        if (float(now - m_Cameras[i]->lastEvaluationTime) > m_CrossFadeAnimationDuration)
            FreeCamera(i);
        else
            ++i;
    }
}

void LODGroupManager::RemoveCameraLODData(int32_t cameraID)
{
    for (uint32_t i = 0; i < m_Cameras.size(); ++i)
        if (m_Cameras[i]->cameraID == cameraID)
        {
            FreeCamera(i);
            // One match is enough, since GetCameraLODData adds an entry only when the id has none.
            return;
        }
}

const CameraLODData* LODGroupManager::FindCameraLODData(int32_t cameraID) const
{
    for (const CameraLODData* data : m_Cameras)
        if (data->cameraID == cameraID)
            return data;
    return nullptr;
}

LODGroupManager* GetLODGroupManager()
{
    return s_GlobalManager;
}

void InitializeLODGroupManager()
{
    // A repeated call must not register the change systems a second time.
    if (s_GlobalManager != nullptr)
        return;
    s_GlobalManager = TOVAN_NEW(LODGroupManager, kMemRenderer)(kMemRenderer);
    TransformChangeDispatch& dispatch = TransformChangeDispatch::Get();
    // Moves and rescales are registered apart so that UpdateChangedTransforms can send the first
    // to a light job and the second to a full rebuild.
    s_MoveSystem = dispatch.RegisterSystem(kTransformPositionChange | kTransformRotationChange);
    s_ScaleSystem = dispatch.RegisterSystem(kTransformScaleChange);
}

void CleanupLODGroupManager()
{
    // The manager goes before the id list because its destructor returns its id to that list.
    TOVAN_DELETE(s_GlobalManager, kMemRenderer);
    s_GlobalManager = nullptr;
    TOVAN_DELETE(s_ManagerIDs, kMemRenderer);
    s_ManagerIDs = nullptr;
    TransformChangeDispatch& dispatch = TransformChangeDispatch::Get();
    dispatch.UnregisterSystem(s_MoveSystem);
    dispatch.UnregisterSystem(s_ScaleSystem);
}

void CollectLODGroupManagers(int32_t cameraID, dynamic_array<LODGroupManager*>& managers)
{
    // Entry 0 of the list stands for no manager, so there is always room for the global one's id.
    const uint32_t count = s_ManagerIDs != nullptr ? s_ManagerIDs->GetEntryCount() : 1u;
    managers.resize_uninitialized(count);
    // The resize leaves the slots unset, and callers take any non-null entry for a manager, so
    // unused slots must be cleared first.
    std::fill(managers.begin(), managers.end(), nullptr);
    if (managers.empty())
        return;
    managers[0] = s_GlobalManager;
    // The terrain module, above this library, keeps managers of its own for each camera's trees.
    GetTerrainModule().CollectTreeLODGroupStores(cameraID, managers.data(), uint32_t(managers.size()));
}

void PrepareLODDataForCull(int32_t cameraID, const LODCameraParameters& parameters, const LODEvaluationTime& time, dynamic_array<LODDataSet>& sets)
{
    // Comes before the evaluation so that distances are measured to where the groups are now. Only
    // the global manager is asked to follow transforms here.
    if (s_GlobalManager != nullptr)
        s_GlobalManager->UpdateChangedTransforms();
    dynamic_array<LODGroupManager*> managers(kMemTempAlloc);
    CollectLODGroupManagers(cameraID, managers);
    sets.resize_initialized(managers.size(), LODDataSet());
    for (size_t i = 0; i < managers.size(); ++i)
    {
        sets[i] = LODDataSet();
        if (managers[i] == nullptr)
            continue;
        // Evaluating sets the camera's time stamp to time.now, so the purge must follow it. In the
        // other order, a frame longer than the cross-fade duration would throw away this camera's
        // running blend.
        sets[i] = managers[i]->GetCameraLODData(cameraID, parameters, time);
        managers[i]->PurgeStaleCameraLODData(time.now);
    }
}

void ForgetCameraLODData(int32_t cameraID)
{
    dynamic_array<LODGroupManager*> managers(kMemTempAlloc);
    CollectLODGroupManagers(cameraID, managers);
    for (LODGroupManager* manager : managers)
        if (manager != nullptr)
            manager->RemoveCameraLODData(cameraID);
}

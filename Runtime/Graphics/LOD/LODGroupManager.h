#pragma once
// The LOD group manager keeps, for every registered LOD group, what level selection needs (world
// reference point and size, the distance at which each level ends, how each level fades, a
// forced level) in dense records indexed by the group's LOD group index, and per camera the
// result of the last selection: one active LOD mask byte and one fade value per group. Culling
// keeps a renderer of a group while its LOD mask meets the active mask; the render-node fill turns
// the mask pair and the fade into the renderer's fade value (GetLODFade).
//
// Record 0 belongs to no group. Removing a group moves the last record into the hole and tells
// the moved group its new index. Everything runs on the main thread, except the job that follows
// moved transforms, which writes only the reference points of the moved groups' records.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3f.h"

class LODGroup;

const int32_t kMaximumLODLevels = 8;
// Index words of scene nodes hold 28 bits, so the table never grows past this (record 0 included).
const uint32_t kMaximumLODGroupRecords = 0x10000000u;

// The fade word's sentinels (the word otherwise holds a non-negative band width as a float).
const uint32_t kLODFadePercentage = 0x80000000u;
const uint32_t kLODFadeAnimated = 0x80000001u;
const uint32_t kLODFadeAnimatedFromFiner = 0x80000003u;

enum LODFadeMode : int32_t
{
    kLODFadeModeNone = 0,
    kLODFadeModeCrossFade = 1,
    kLODFadeModePercentage = 2,
};

struct LODGroupRecord
{
    Vector3f worldReferencePoint = Vector3f(0.0f, 0.0f, 0.0f);
    float worldSize = 0.0f;
    float cullDistance = 0.0f;
    uint32_t lodCount = 0;
    float lodDistances[kMaximumLODLevels] = {};
    uint32_t fadeWords[kMaximumLODLevels] = {};
    LODGroup* group = nullptr;
    uint8_t forcedLODMask = 0;
};

// The camera as selection sees it.
struct LODCameraParameters
{
    bool orthographic = false;
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    // Vertical, degrees.
    float fieldOfView = 60.0f;
    // Half the view height.
    float orthoSize = 5.0f;
};

// When a camera's data is asked for: the clock in seconds, the frame number and the frame's
// delta time.
struct LODEvaluationTime
{
    double now = 0.0;
    int64_t frame = 0;
    float deltaTime = 0.0f;
};

struct CameraLODData
{
    int32_t cameraID;
    double lastEvaluationTime;
    // The frame of the last evaluation; -1 before the first.
    int64_t lastEvaluationFrame;
    dynamic_array<uint8_t> masks;
    dynamic_array<float> fades;
};

// What culling receives for one manager and one camera.
struct LODDataSet
{
    const uint8_t* masks = nullptr;
    const float* fades = nullptr;
    uint32_t count = 0;
};

class LODGroupManager
{
public:
    explicit LODGroupManager(MemLabelIdentifier label);
    ~LODGroupManager();
    LODGroupManager(const LODGroupManager&) = delete;
    LODGroupManager& operator=(const LODGroupManager&) = delete;

    int32_t GetManagerID() const { return m_ManagerID; }

    // The new index, or 0 (with a warning) when the table is full.
    uint32_t AddLODGroup(LODGroup& group, const Vector3f& worldReferencePoint, bool trackTransformChanges, float worldSize);
    // Appends a filled record (no group bookkeeping) and answers its index, 0 when full.
    uint32_t AddRecord(const LODGroupRecord& record);
    void RemoveLODGroup(uint32_t index);
    void UpdateLODGroupParameters(uint32_t index, LODGroup& group, const Vector3f& worldReferencePoint, float worldSize);
    void Reserve(uint32_t count);
    void Clear();
    void ClearForcedLODs();

    // Follows the moved and rescaled transforms of tracked groups; before each cull.
    void UpdateChangedTransforms();

    // The camera's masks and fades, evaluated again when the frame is a new one and more than a
    // millisecond has passed since the last evaluation.
    LODDataSet GetCameraLODData(int32_t cameraID, const LODCameraParameters& parameters, const LODEvaluationTime& time);
    // Drops camera data not evaluated for longer than the cross-fade duration.
    void PurgeStaleCameraLODData(double now);
    void RemoveCameraLODData(int32_t cameraID);

    void CalculateLODMasks(const LODCameraParameters& parameters, uint8_t* masks, float* fades, float deltaTime) const;

    float GetLODBias() const { return m_LODBias; }
    void SetLODBias(float bias) { m_LODBias = bias; }
    uint32_t GetMaximumLODLevel() const { return m_MaximumLODLevel; }
    void SetMaximumLODLevel(uint32_t level) { m_MaximumLODLevel = level; }
    float GetCrossFadeAnimationDuration() const { return m_CrossFadeAnimationDuration; }
    void SetCrossFadeAnimationDuration(float seconds) { m_CrossFadeAnimationDuration = seconds; }

    uint32_t GetRecordCount() const { return uint32_t(m_Records.size()); }
    LODGroupRecord& GetRecord(uint32_t index) { return m_Records[index]; }
    const LODGroupRecord& GetRecord(uint32_t index) const { return m_Records[index]; }
    uint32_t GetCameraCount() const { return uint32_t(m_Cameras.size()); }
    const CameraLODData* FindCameraLODData(int32_t cameraID) const;

private:
    void FreeCamera(uint32_t position);

    MemLabelIdentifier m_Label;
    int32_t m_ManagerID;
    dynamic_array<LODGroupRecord> m_Records;
    float m_LODBias;
    uint32_t m_MaximumLODLevel;
    float m_CrossFadeAnimationDuration;
    dynamic_array<CameraLODData*> m_Cameras;
};

// One group's selection for one camera (exposed for the tests of the rules).
void SelectLOD(const LODGroupRecord& record, uint32_t startLevel, uint8_t startBit, uint8_t& mask, float& fade, float distance, float fadeStep);
bool AdvanceAnimatedCrossFade(uint32_t fadeWord, uint8_t levelBit, uint8_t& mask, float& fade, float fadeStep);

// The fade value a renderer of LOD mask `rendererMask` gets from the group's active mask and fade.
float GetLODFade(uint8_t rendererMask, uint8_t activeMask, float fade);

// The global manager of the LOD group components; null before start-up and after shutdown.
LODGroupManager* GetLODGroupManager();
void InitializeLODGroupManager();
void CleanupLODGroupManager();


// The managers culling consults for the camera, indexed by manager id: the global one at 0, the
// camera's terrain tree managers at theirs, null where a manager id names none of them. The array
// has one entry per entry of the manager-id list, so every manager that exists has its entry.
void CollectLODGroupManagers(int32_t cameraID, dynamic_array<LODGroupManager*>& managers);

// Every manager's steps for one cull of one camera: transforms, evaluation, purge. The data sets
// are indexed by manager id, one per entry CollectLODGroupManagers makes; an entry without a
// manager gets an empty set.
void PrepareLODDataForCull(int32_t cameraID, const LODCameraParameters& parameters, const LODEvaluationTime& time, dynamic_array<LODDataSet>& sets);
// Every manager forgets the camera.
void ForgetCameraLODData(int32_t cameraID);

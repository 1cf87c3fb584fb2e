#pragma once
// A culling group: a script's bounding spheres, each with a state byte that every camera cull
// recomputes (bit 7: visible to the group's target camera; bits 0-6: the distance band, the number
// of bounding distances nearer than the sphere), and the state last reported to the script, whose
// changes the target camera's cull hands to the script as events.
//
// Threads: every operation runs on the main thread between culls. ProcessCullingGroups runs the
// groups' jobs on the job system's workers (each piece writes only its own spheres' state bytes)
// and waits for them before it dispatches any event.
//
// The spheres live in the script's array, which the group reads and, in EraseSwapBack, writes in
// place; the group keeps a pinned handle on that array so that it stays where it is.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Objects/ScriptingGCHandle.h"

const int32_t kMaxCullingGroupDistances = 127;
const uint8_t kCullingGroupVisibleBit = 0x80;
const uint8_t kCullingGroupBandMask = 0x7F;

// One change of a sphere's state, as the script's event handler reads it.
struct CullingGroupEvent
{
    int32_t index;
    uint8_t previousState;
    uint8_t currentState;
    uint8_t padding[2];
};
static_assert(sizeof(CullingGroupEvent) == 8, "the script reads 8-byte events");

// Bits of QueryIndices' options.
enum CullingGroupQueryOptions : int32_t
{
    kCullingGroupQueryIgnoreVisibility = 1,
    kCullingGroupQueryIgnoreDistance = 2,
};

// The sphere array's element: centre and radius.
struct CullingGroupSphere
{
    float x, y, z, radius;
};

class CullingGroup;
struct CullingGroupEvent;
typedef void (*CullingGroupEventSender)(CullingGroup& group, const CullingGroupEvent* events, int32_t count);

class alignas(16) CullingGroup
{
public:
    // Binds the script object (a weak handle) and joins the enabled groups.
    explicit CullingGroup(void* scriptObject);
    // Leaves the enabled groups and releases both handles.
    ~CullingGroup();
    CullingGroup(const CullingGroup&) = delete;
    CullingGroup& operator=(const CullingGroup&) = delete;

    bool IsEnabled() const { return m_ListIndex != -1; }
    void SetEnabled(bool enabled);

    int32_t GetTargetCamera() const { return m_TargetCamera; }
    void SetTargetCamera(int32_t cameraInstanceID) { m_TargetCamera = cameraInstanceID; }

    // The script's array, its element 0 at `spheres` (null for none), `length` elements; `array`
    // is the managed array the group pins while it points into it.
    void SetBoundingSpheres(CullingGroupSphere* spheres, uint32_t length, void* array);
    // Refused with a warning above the array's length.
    void SetBoundingSphereCount(int32_t count);
    // Moves the last active sphere and its states into `index`; refused with an error when the
    // index is not below the count (compared unsigned).
    void EraseSwapBack(int32_t index);
    // Null distances with count 0 clear them. More than 127, or distances not in ascending order,
    // are refused with an error.
    void SetBoundingDistances(const float* distances, int32_t count);
    void SetReferencePoint(const Vector3f& point);
    void SetReferenceTransform(int32_t transformInstanceID) { m_ReferenceTransform = transformInstanceID; }

    uint32_t GetSphereCount() const { return m_SphereCount; }
    uint32_t GetSphereArrayLength() const { return m_SphereArrayLength; }
    uint8_t GetState(uint32_t index) const { return m_CurrentStates[index]; }
    // Indices of the spheres from `first` matching the tests the options keep; with a result
    // array the scan stops at first + resultLength.
    int32_t QueryIndices(bool visible, int32_t band, int32_t options, int32_t* result, int32_t resultLength, int32_t first) const;

    // The stored point, or the reference transform's position when it names a live transform.
    Vector3f GetReferencePosition() const;
    const CullingGroupSphere* GetSpheres() const { return m_Spheres; }
    uint8_t* GetCurrentStates() { return m_CurrentStates.data(); }
    const float* GetDistanceLanes() const { return m_Distances.empty() ? nullptr : m_Distances[0].lanes; }
    uint32_t GetDistanceCount() const { return uint32_t(m_Distances.size()); }
    bool IsLastDistanceInfinite() const { return m_LastDistanceInfinite; }
    void* GetScriptObject() const { return m_ScriptObject.GetTarget(); }

    // Reports every changed sphere: first those now visible, then the rest, one call each (made
    // even without changes).
    void DispatchEvents(CullingGroupEventSender send);

private:
    friend class CullingGroupList;
    struct SquaredDistance
    {
        float lanes[4];
    };

    void ResizeStates(uint32_t count);

    ScriptingGCHandle m_ScriptObject;
    int32_t m_ListIndex = -1;
    int32_t m_TargetCamera = 0;
    CullingGroupSphere* m_Spheres = nullptr;
    uint32_t m_SphereArrayLength = 0;
    uint32_t m_SphereCount = 0;
    dynamic_array<uint8_t> m_CurrentStates;
    dynamic_array<uint8_t> m_ReportedStates;
    // Not filled by the script until it sets a point: the origin.
    Vector3f m_ReferencePoint = Vector3f(0.0f, 0.0f, 0.0f);
    int32_t m_ReferenceTransform = 0;
    dynamic_array<SquaredDistance> m_Distances;
    bool m_LastDistanceInfinite = false;
    ScriptingGCHandle m_SphereArray;
};

// The enabled groups, in the order they were enabled (removal moves the last into the gap).
class CullingGroupList
{
public:
    static size_t GetCount();
    static CullingGroup* Get(size_t index);
    static void Add(CullingGroup& group);
    static void Remove(CullingGroup& group);
    // Compares addresses only: safe for a group that may have been destroyed.
    static bool Contains(const CullingGroup& group);
    // Frees the list's storage (at shut-down).
    static void Release();
};

// One camera cull's pass: every enabled group's job over its spheres (visibility only for the
// groups that target this camera; bands for every group with distances), waited for here, then
// the events of the groups that target this camera, in list order.
// The script's "SendEvents" of the group's managed object; nothing for a group without one.
void SendCullingGroupEventsToScript(CullingGroup& group, const CullingGroupEvent* events, int32_t count);

struct OcclusionBuffer;
struct CullingGroupPassInput
{
    const Plane* planes = nullptr;
    int32_t planeCount = 0;
    // What the cull's finished occlusion query saw: with it, a sphere is visible when the occlusion
    // back end finds it so, in place of the plane test; null culls by the planes.
    const OcclusionBuffer* occlusionBuffer = nullptr;
    int32_t cameraInstanceID = 0;
    CullingGroupEventSender send = &SendCullingGroupEventsToScript;
};
void ProcessCullingGroups(const CullingGroupPassInput& input);
// The pass of a camera's cull, with the cull's planes, once they are known, and with what its
// occlusion query saw once that has run.
struct CullResults;
void ProcessCullingGroupsForCull(const CullResults& cull, int32_t cameraInstanceID);

// Destroys a group on the main thread; one whose events are being sent is disabled at once and
// destroyed once its dispatch is over.
void DestroyCullingGroup(CullingGroup* group);
// Any thread (the finalizer's): the group waits for the main thread, which destroys the queued
// groups between culls (ProcessCullingGroups does it first) and at clean-up.
void QueueCullingGroupForDestruction(CullingGroup* group);
void DestroyQueuedCullingGroups();

// The job kernels, for the benchmark and the tests.
// Bit 7 of each state byte: set inside every plane, cleared outside one (n·c + d < −r).
void TestSpheresAgainstPlanes(const CullingGroupSphere* spheres, uint8_t* states, uint32_t begin, uint32_t end, const Plane* planes, int32_t planeCount);
// Overwrites each state byte with the sphere's band: how many entries hold a squared distance
// below (x − px)² + (y − py)² + (z − pz)² − r².
void ComputeDistanceBands(const CullingGroupSphere* spheres, uint8_t* states, uint32_t begin, uint32_t end, const Vector3f& reference,
                          const float* distanceLanes, uint32_t distanceCount);

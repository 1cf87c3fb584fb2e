// The flare registry and its visibility pass: per camera fades moved by occlusion jobs.
#include "Runtime/Camera/HalosAndFlares/FlareManager.h"
#include <algorithm>
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/HalosAndFlares/Flare.h"
#include "Runtime/Camera/HalosAndFlares/Internal/EffectDrawingCommon.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/Physics2DModuleInterface.h"
#include "Runtime/Core/Modules/PhysicsModuleInterface.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Geometry/RaycastHit.h"
#include "Runtime/Geometry/RaycastHit2D.h"
// After the hit record, which the interface names in an array.
#include "Runtime/Core/Modules/RaycastInterface.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/TimeManager.h"

namespace
{
// Get makes the registry without consulting the flag below; only GetUnlessClosed honours it.
// Neither variable is locked, so both belong to the main thread.
FlareManager* s_FlareManager = nullptr;
bool s_FlareManagerClosed = false;

struct FlareOcclusionItem
{
    // Both pointers lead into the manager's own arrays, the entries and one camera's fade list.
    // Growing or freeing either while a job runs would leave them dangling.
    const FlareEntry* entry;
    float* fade;
    Vector3f viewport;
};

// One occlusion job's sources and what it needs of the camera, taken when the record started.
struct FlareOcclusionRecord
{
    FlareOcclusionItem items[kFlaresPerOcclusionJob];
    int32_t count;
    float farClip;
    Vector3f cameraPosition;
    float deltaTime;
};

// The source passes the viewport test and no collider (3D or 2D) that it does not ignore lies on
// the ray from the camera toward it. Only read-only ray queries are used: the raycast interface's
// is declared safe for concurrent callers while automatic transform sync is off, the 2D one reads
// the world without syncing it.
bool IsFlareVisible(const FlareOcclusionRecord& record, const FlareOcclusionItem& item)
{
    const FlareEntry& entry = *item.entry;
    // The viewport test comes first, so an off-screen source costs no ray and fades out just like
    // a hidden one.
    if (!IsInsideFlareViewport(item.viewport, record.farClip, entry.directional))
        return false;
    Ray ray;
    ray.origin = record.cameraPosition;
    float length;
    if (entry.directional)
    {
        // For a directional entry, position holds the direction in which the source shines, so the
        // ray toward it runs the opposite way.
        ray.direction = -entry.position;
        length = kDirectionalFlareRayLength;
    }
    else
    {
        const Vector3f toSource = entry.position - record.cameraPosition;
        length = Magnitude(toSource);
        // A source exactly at the camera has length 0; a fixed direction avoids dividing by zero.
        ray.direction = length > 0.0f ? toSource / length : Vector3f(0, 0, 1);
    }
    if (RaycastInterface* raycast = GetRaycastInterface())
    {
        RaycastHit hit;
        // The complement turns the layers to ignore into the layers to hit: 0x4 gives 0xFFFFFFFB,
        // and an entry's default of all bits gives 0, which leaves no layer to block the source.
        if (raycast->Raycast(ray, ~entry.ignoreLayers, 0, hit, length))
            return false;
    }
    // 2D colliders hide it too; the 2D ray reads the world and never syncs it.
    RaycastHit2D hit;
    return !GetPhysics2DModule().IntersectRay(ray, ~entry.ignoreLayers, hit, length);
}

// Each index picks its own record, and no fade is in two records, so jobs running side by side
// never write the same float.
void FlareOcclusionJob(void* records, uint32_t index)
{
    const FlareOcclusionRecord& record = static_cast<const FlareOcclusionRecord*>(records)[index];
    for (int32_t i = 0; i < record.count; ++i)
    {
        const FlareOcclusionItem& item = record.items[i];
        // With fadeSpeed 3 and a delta of 0.02 the step is 0.06, so a fade climbs from 0 to 1 in
        // 17 passes. Falling uses half the step, 0.03, and takes 34. The clamps below stop it from
        // overshooting either end.
        const float step = item.entry->fadeSpeed * record.deltaTime;
        const float target = IsFlareVisible(record, item) ? 1.0f : 0.0f;
        float& fade = *item.fade;
        if (target > fade)
            fade = std::min(fade + step, 1.0f);
        else if (target < fade)
            fade = std::max(fade - 0.5f * step, 0.0f);
    }
}

}

bool IsInsideFlareViewport(const Vector3f& vp, float farClip, bool directional)
{
    // Written as a negated conjunction so that a NaN coordinate, which fails every comparison,
    // counts as outside. Points exactly on the border are outside too.
    if (!(vp.x > 0.0f && vp.x < 1.0f && vp.y > 0.0f && vp.y < 1.0f))
        return false;
    // A point behind the camera projects mirrored into the viewport; its depth is what rules it out.
    return directional || (vp.z > 0.0f && farClip > vp.z);
}

namespace
{
float FrameDeltaTime()
{
    // The fallback of 1 makes fades jump instead of creep: at the default fadeSpeed of 3 the steps
    // are 3 up and 1.5 down, so one pass completes either way.
    TimeManager* time = GetTimeManagerPtr();
    return IsWorldPlaying() && time != nullptr ? time->GetDeltaTime() : 1.0f;
}

// Ray casts from worker threads must never synchronise transforms: one sync here, then automatic
// sync stays off until the jobs are done.
class PhysicsSyncPause
{
public:
    explicit PhysicsSyncPause(bool syncFirst)
    {
        m_Physics = GetPhysicsInterface();
        if (m_Physics == nullptr)
            return;
        // The sync has to precede switching it off, or the rays would test colliders at places
        // their transforms have already left.
        if (syncFirst)
            m_Physics->AutoSyncTransforms();
        // The earlier setting is remembered so that the destructor puts back what was there, not
        // simply true.
        m_WasOn = m_Physics->GetAutoSyncTransforms();
        m_Physics->SetAutoSyncTransforms(false);
    }
    ~PhysicsSyncPause()
    {
        if (m_Physics != nullptr)
            m_Physics->SetAutoSyncTransforms(m_WasOn);
    }

private:
    PhysicsModuleInterface* m_Physics = nullptr;
    bool m_WasOn = false;
};
}

FlareManager& FlareManager::Get()
{
    if (s_FlareManager == nullptr)
        s_FlareManager = TOVAN_NEW_ALIGNED(FlareManager, kMemRenderer, 16)();
    return *s_FlareManager;
}

FlareManager* FlareManager::GetIfExists()
{
    return s_FlareManager;
}

FlareManager* FlareManager::GetUnlessClosed()
{
    return s_FlareManagerClosed ? nullptr : &Get();
}

void FlareManager::Destroy()
{
    // Handles die with the registry: one made later by Get starts with no entries and no cameras.
    TOVAN_DELETE(s_FlareManager, kMemRenderer);
    s_FlareManager = nullptr;
}

void FlareManager::Close()
{
    Destroy();
    s_FlareManagerClosed = true;
}

void FlareManager::Open()
{
    s_FlareManagerClosed = false;
}

FlareManager::FlareManager() : m_Entries(kMemRenderer), m_Cameras(kMemRenderer), m_Material(kInstanceIDNone) {}

FlareManager::~FlareManager()
{
    // The array holds plain pointers, so the lists it owns must be freed one by one.
    for (CameraFades* fades : m_Cameras)
        TOVAN_DELETE(fades, kMemRenderer);
}

int32_t FlareManager::AddFlare()
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        if (m_Entries[i].inUse)
            continue;
        m_Entries[i].inUse = true;
        // A reused slot still carries the former source's fade in every camera's list; without
        // this reset the new source would start partly faded in. The entry's other fields stay as
        // they were until the caller updates the flare.
        for (CameraFades* list : m_Cameras)
            list->fades[i] = 0.0f;
        return int32_t(i);
    }
    m_Entries.push_back(FlareEntry());
    // Every list grows together with the entries, which keeps the rule that fades[i] belongs to
    // entry i for each camera.
    for (CameraFades* list : m_Cameras)
        list->fades.push_back(0.0f);
    return int32_t(m_Entries.size() - 1);
}

bool FlareManager::IsValidHandle(int32_t handle, const char* operation) const
{
    // The sign is tested before the cast, since a negative handle would turn into a huge index.
    if (handle >= 0 && size_t(handle) < m_Entries.size() && m_Entries[size_t(handle)].inUse)
        return true;
    ErrorStringFormat("FlareManager::%s: the flare handle %d is not registered; nothing is changed.", operation, handle);
    return false;
}

void FlareManager::UpdateFlare(int32_t handle, const Flare* flare, Transform* transform, bool directional, const ColorRGBAf& color,
                               float brightness, float fadeSpeed, uint32_t layerBit, uint32_t ignoreLayers)
{
    UpdateFlareByID(handle, flare != nullptr ? flare->GetInstanceID() : kInstanceIDNone, transform, directional, color, brightness, fadeSpeed,
                    layerBit, ignoreLayers);
}

void FlareManager::UpdateFlareByID(int32_t handle, InstanceID flare, Transform* transform, bool directional, const ColorRGBAf& color,
                                   float brightness, float fadeSpeed, uint32_t layerBit, uint32_t ignoreLayers)
{
    if (!IsValidHandle(handle, "UpdateFlare"))
        return;
    FlareEntry& entry = m_Entries[size_t(handle)];
    entry.flare = flare;
    entry.transform = transform;
    entry.directional = directional;
    entry.color = color;
    entry.brightness = brightness;
    entry.fadeSpeed = fadeSpeed;
    entry.layerBit = layerBit;
    entry.ignoreLayers = ignoreLayers;
    entry.inUse = true;
}

void FlareManager::RemoveFlare(int32_t handle)
{
    if (!IsValidHandle(handle, "RemoveFlare"))
        return;
    // Clearing the flag alone leaves the other entries' indices, and so their handles and fades,
    // unchanged. The old fades are zeroed when AddFlare hands the slot out again.
    m_Entries[size_t(handle)].inUse = false;
}

dynamic_array<float>* FlareManager::FindFades(InstanceID camera)
{
    for (CameraFades* list : m_Cameras)
        if (list->camera == camera)
            return &list->fades;
    return nullptr;
}

const dynamic_array<float>* FlareManager::FindFades(InstanceID camera) const
{
    // The other overload only searches, so casting const away here modifies nothing.
    return const_cast<FlareManager*>(this)->FindFades(camera);
}

void FlareManager::AddCamera(InstanceID camera)
{
    if (camera == kInstanceIDNone)
        return;
    dynamic_array<float>* fades = FindFades(camera);
    if (fades == nullptr)
    {
        CameraFades* list = TOVAN_NEW(CameraFades, kMemRenderer)(CameraFades{camera, dynamic_array<float>(kMemRenderer)});
        // Finds the first id not below the new one: with 3 and 8 present, 5 goes between them. The
        // insertion shifts only pointers, so fade lists already handed out by FindFades stay where
        // they are.
        auto at = std::lower_bound(m_Cameras.begin(), m_Cameras.end(), camera, [](const CameraFades* a, InstanceID id) { return a->camera < id; });
        m_Cameras.insert(at, list);
        fades = &list->fades;
    }
    // Emptying the list first makes the resize write 0 to every element, so a camera that
    // registers again starts its fades over.
    fades->clear();
    fades->resize_initialized(m_Entries.size(), 0.0f);
}

void FlareManager::RemoveCamera(InstanceID camera)
{
    // The loop variable refers to the array slot itself, so its address is the position to erase.
    // Returning right after matters, because erasing shifts the elements under the loop.
    for (CameraFades*& list : m_Cameras)
    {
        if (list->camera != camera)
            continue;
        TOVAN_DELETE(list, kMemRenderer);
        m_Cameras.erase(&list);
        return;
    }
}

float FlareManager::GetFade(InstanceID camera, int32_t handle) const
{
    const dynamic_array<float>* fades = FindFades(camera);
    if (fades == nullptr || handle < 0 || size_t(handle) >= fades->size())
        return -1.0f;
    return (*fades)[size_t(handle)];
}

void FlareManager::SetFade(InstanceID camera, int32_t handle, float fade)
{
    // An unknown camera or index is ignored silently, and the value is stored without clamping to
    // [0, 1].
    dynamic_array<float>* fades = FindFades(camera);
    if (fades != nullptr && handle >= 0 && size_t(handle) < fades->size())
        (*fades)[size_t(handle)] = fade;
}

void FlareManager::UpdateVisibility()
{
    UpdateVisibility(FrameDeltaTime());
}

void FlareManager::UpdateVisibility(float deltaTime)
{
    Camera* camera = effectdrawing::CurrentRenderCamera();
    dynamic_array<float>* fades = camera != nullptr ? FindFades(camera->GetInstanceID()) : nullptr;
    if (fades == nullptr)
        return;
    const Vector3f cameraPosition = camera->GetPosition();
    const float farClip = camera->GetFar();

    size_t inUse = 0;
    for (const FlareEntry& entry : m_Entries)
        inUse += entry.inUse ? 1 : 0;
    // Rounds up: 23 sources need 3 records, holding 10, 10 and 3. Counting beforehand fixes the
    // array's size, so it never grows while being filled.
    const size_t recordCount = (inUse + kFlaresPerOcclusionJob - 1) / kFlaresPerOcclusionJob;
    dynamic_array<FlareOcclusionRecord> records(kMemTempAlloc);
    records.resize_uninitialized(recordCount);
    size_t open = 0;
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        FlareEntry& entry = m_Entries[i];
        if (!entry.inUse)
            continue;
        // An entry without a transform keeps its last position. Transforms are read here on the
        // main thread, so the jobs need only the stored values.
        if (entry.transform != nullptr)
            entry.position = entry.directional ? entry.transform->TransformDirection(Vector3f(0, 0, 1)) : entry.transform->GetPosition();
        // Starts a record for the first source and whenever the last one is full, so the 11th
        // source opens the second. The assignment also initialises the element, which the resize
        // left raw.
        if (open == 0 || records[open - 1].count == kFlaresPerOcclusionJob)
            records[open++] = FlareOcclusionRecord{{}, 0, farClip, cameraPosition, deltaTime};
        FlareOcclusionRecord& record = records[open - 1];
        // A directional source has no place of its own, so a point offset from the camera along
        // its direction is projected; the viewport test skips depth for it.
        const Vector3f point = entry.directional ? cameraPosition + entry.position : entry.position;
        record.items[record.count++] = FlareOcclusionItem{&entry, &(*fades)[i], camera->WorldToViewportPoint(point)};
    }

    // Declared at function scope so that it outlasts the wait below; automatic sync returns only
    // after the last ray. With no sources, the initial sync is skipped.
    PhysicsSyncPause pause(open > 0);
    if (open == 0)
        return;
    if (!JobSystemExists())
    {
        // Without a job system the same function runs over the records in turn, with the same
        // result.
        for (size_t r = 0; r < open; ++r)
            FlareOcclusionJob(records.data(), uint32_t(r));
        return;
    }
    JobFence fence;
    ScheduleJobForEach(fence, &FlareOcclusionJob, records.data(), uint32_t(open));
    // The wait is required before returning: the jobs read the local records array and write
    // through pointers into this manager's lists.
    SyncJobFence(fence);
}

Camera* effectdrawing::CurrentRenderCamera()
{
    RenderManager* manager = GetRenderManagerPtr();
    return manager != nullptr ? DerefCameraPPtr(manager->GetCurrentCameraID()) : nullptr;
}

void ForgetFlareCamera(InstanceID camera)
{
    // Asking for an existing registry keeps a camera's clean-up from creating one merely to remove
    // nothing.
    if (FlareManager* manager = FlareManager::GetIfExists())
        manager->RemoveCamera(camera);
}

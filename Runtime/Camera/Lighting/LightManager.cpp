/*
 * Keeps the enabled lights twice in the same order: as a circular list linked through the lights,
 * and as three parallel arrays indexed by each light's m_CullingSlot. Removal unlinks a light at
 * once but only nulls its array entry, and compaction later renumbers the slots. A write to a
 * light's data marks its record stale, and UpdateCullingRecords refills the marked ones, after
 * ApplyTransformChanges has let moved lights refresh. Falloff curves resolve to the realtime-GI
 * default table first and to the shared cache otherwise.
 */
#include "Runtime/Camera/Lighting/LightManager.h"
#include <algorithm>
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Camera/Light/Light.h"
#include "Runtime/Camera/Light/LightFalloffTable.h"
#include "Runtime/Core/Modules/RealtimeGIInterface.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"

const float kInverseSquaredFalloff[13] = {0.017454553f, 0.037064601f, 0.059234817f, 0.084549792f, 0.11368934f, 0.14762661f, 0.18766259f,
                                          0.23545504f,  0.29372242f,  0.3659707f,   0.45882776f,  0.58101392f, 0.7502827f};
const float kLegacyFalloff[13] = {0.07932011f, 0.12280703f, 0.16918428f, 0.21875001f, 0.27184466f, 0.32885903f, 0.39024389f,
                                  0.45652175f, 0.52830189f, 0.60629922f, 0.69135803f, 0.78448272f, 0.88687778f};

namespace
{
LightManager* s_LightManager = nullptr;

// Null when the light has no game object or the object has no Transform; callers then leave the
// change system alone.
TransformAccess LightTransformAccess(const Light& light)
{
    GameObject* go = light.GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    return transform != nullptr ? transform->GetTransformAccess() : TransformAccess::Null();
}

// The realtime-GI runtime's default table with a reference for the caller; null without one.
SharedFalloffTable* DefaultFalloffTable()
{
    return GetRealtimeGI().AcquireDefaultFalloffTable();
}

// The GI kit's own test for its default curve: the three groups of four samples summed lane by
// lane give zeros and the last sample is zero.
bool NamesDefaultFalloff(const float* s)
{
    // Only the lane sums count, so 1, -1 and 0 in s[0], s[4] and s[8] pass as well as three zeros.
    // A NaN compares unequal to 0 and fails.
    for (int lane = 0; lane < 4; ++lane)
    {
        if (s[lane] + s[lane + 4] + s[lane + 8] != 0.0f)
            return false;
    }
    return s[12] == 0.0f;
}
}

LightManager* GetLightManager() { return s_LightManager; }

// A transform system of -1 means none is registered; the methods that use the system test for it.
LightManager::LightManager() : m_First(nullptr), m_Count(0), m_StaleRecords(0), m_TransformSystem(-1) {}

LightManager::~LightManager()
{
    // The slots are reset and the arrays emptied first, so that the Unlink calls below only undo
    // the links and return before they index a culling record.
    for (Light* light : m_Ordered)
        if (light != nullptr)
            light->m_CullingSlot = -1;
    m_Ordered.clear();
    m_CullingRecords.clear();
    m_LightVolumes.clear();
    while (m_First != nullptr)
        Unlink(*m_First);
}

void LightManager::InitializeClass()
{
    if (s_LightManager != nullptr)
        return;
    s_LightManager = TOVAN_NEW(LightManager, kMemRenderer)();
    s_LightManager->m_TransformSystem =
        TransformChangeDispatch::Get().RegisterSystem(kTransformPositionChange | kTransformRotationChange | kTransformScaleChange);
}

void LightManager::CleanupClass()
{
    if (s_LightManager == nullptr)
        return;
    s_LightManager->m_FalloffTables.Clear();
    // The id is copied out because the manager that holds it is deleted before the system is
    // unregistered.
    int32_t system = s_LightManager->m_TransformSystem;
    TOVAN_DELETE(s_LightManager, kMemRenderer);
    s_LightManager = nullptr;
    TransformChangeDispatch::Get().UnregisterSystem(system);
}

// Does nothing for an unlisted light, so callers need not check. Interest in the light's transform
// is left to them.
void LightManager::Unlink(Light& light)
{
    if (light.m_ListNext == nullptr)
        return;
    // The only light in a circular list is its own neighbour.
    if (light.m_ListNext == &light)
        m_First = nullptr;
    else
    {
        light.m_ListPrevious->m_ListNext = light.m_ListNext;
        light.m_ListNext->m_ListPrevious = light.m_ListPrevious;
        if (m_First == &light)
            m_First = light.m_ListNext;
    }
    light.m_ListPrevious = light.m_ListNext = nullptr;
    --m_Count;
    const int32_t slot = light.m_CullingSlot;
    light.m_CullingSlot = -1;
    if (slot < 0 || size_t(slot) >= m_Ordered.size())
        return;
    // m_StaleRecords must equal the number of records marked stale, so a light that leaves while
    // marked takes its count along.
    if (m_CullingRecords[size_t(slot)].stale != 0)
    {
        m_CullingRecords[size_t(slot)].stale = 0;
        --m_StaleRecords;
    }
    // The entry is nulled in place, which keeps the slots of all later lights valid until the gaps
    // are closed.
    m_Ordered[size_t(slot)] = nullptr;
    ++m_Gaps;
}

// Moves the remaining lights down in one pass: A, null, C, null, E becomes A, C, E with slots 0,
// 1, 2. The write position never passes the read position, so no entry is overwritten before it is
// read. All three arrays and the light's slot must move together.
void LightManager::CloseGapsNow() const
{
    size_t kept = 0;
    for (size_t k = 0; k < m_Ordered.size(); ++k)
    {
        Light* light = m_Ordered[k];
        if (light == nullptr)
            continue;
        if (kept != k)
        {
            m_Ordered[kept] = light;
            m_CullingRecords[kept] = m_CullingRecords[k];
            m_LightVolumes[kept] = m_LightVolumes[k];
            light->m_CullingSlot = int32_t(kept);
        }
        ++kept;
    }
    m_Ordered.resize_uninitialized(kept);
    m_CullingRecords.resize_uninitialized(kept);
    m_LightVolumes.resize_uninitialized(kept);
    m_Gaps = 0;
}

void LightManager::AddLight(Light& light)
{
    // Unlinking first is what moves a light that is already listed to the end.
    Unlink(light);
    if (m_First == nullptr)
    {
        m_First = &light;
        light.m_ListPrevious = light.m_ListNext = &light;
    }
    else
    {
        // The list is circular, so the last light is the one before the first and appending needs
        // no walk.
        Light* last = m_First->m_ListPrevious;
        light.m_ListPrevious = last;
        light.m_ListNext = m_First;
        last->m_ListNext = &light;
        m_First->m_ListPrevious = &light;
    }
    ++m_Count;
    // Lights taken away and added again and again, with no walk in between, must not grow the
    // arrays without bound.
    if (m_Gaps * 2 > m_Ordered.size())
        CloseGapsNow();
    // The slot is taken after any compaction, which would change the array's length.
    light.m_CullingSlot = int32_t(m_Ordered.size());
    m_Ordered.push_back(&light);
    // The record starts unmarked because FillCullingData fills it just below; it must exist, as
    // must the volume, before that call.
    m_CullingRecords.emplace_back().stale = 0;
    m_LightVolumes.emplace_back();
    FillCullingData(m_Ordered.size() - 1);
    const TransformAccess access = LightTransformAccess(light);
    if (!access.IsNull() && m_TransformSystem >= 0)
        TransformChangeDispatch::Get().SetSystemInterested(access, m_TransformSystem, true);
}

void LightManager::RemoveLight(Light& light)
{
    Unlink(light);
    const TransformAccess access = LightTransformAccess(light);
    if (!access.IsNull() && m_TransformSystem >= 0)
        TransformChangeDispatch::Get().SetSystemInterested(access, m_TransformSystem, false);
}

Light* LightManager::GetNextLight(const Light& light) const
{
    // The last light links back to the first, which is how the end of a walk is recognized.
    return light.m_ListNext != m_First ? light.m_ListNext : nullptr;
}

bool LightManager::IsLightTransformUpToDate(const Light& light) const
{
    if (light.m_ListNext == nullptr)
        return false;
    const TransformAccess access = LightTransformAccess(light);
    // With no transform or no change system, no change can be pending.
    if (access.IsNull() || m_TransformSystem < 0)
        return true;
    // Each change system has one bit in a transform's 64-bit word: system 3 tests the mask 8. The
    // 1 is widened before the shift so that ids above 31 work.
    return (access.hierarchy->changedBits[access.index] & (uint64_t(1) << m_TransformSystem)) == 0;
}

void LightManager::ApplyTransformChanges()
{
    if (m_TransformSystem < 0)
        return;
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    TransformChangeDispatch::Get().GetAndClearChangedTransforms(m_TransformSystem, changed);
    for (const TransformAccess& access : changed)
    {
        // Changes arrive per transform, so the light is looked up through the game object; an
        // entry without a transform, object or light is skipped.
        Transform* transform = access.hierarchy->mainThreadTransforms[access.index];
        GameObject* go = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (Light* light = go != nullptr ? go->QueryComponent<Light>() : nullptr)
            light->RefreshAfterTransformChange();
    }
}

// The slot must hold a light, not a gap. The stale mark is left to the caller.
void LightManager::FillCullingData(size_t slot)
{
    const Light& light = *m_Ordered[slot];
    FillLightCullingRecord(light, m_CullingRecords[slot]);
    m_LightVolumes[slot] = MakeLightVolume(light.GetLightData());
}

void LightManager::MarkLightDataWritten(Light& light)
{
    // An unlisted light has slot -1 and needs no mark, since AddLight fills its record from the
    // current data.
    const int32_t slot = light.m_CullingSlot;
    if (slot < 0 || size_t(slot) >= m_CullingRecords.size())
        return;
    LightCullingRecord& record = m_CullingRecords[size_t(slot)];
    // Repeated writes before an update count once, so the counter stays equal to the number of
    // marked records.
    if (record.stale == 0)
    {
        record.stale = 1;
        ++m_StaleRecords;
    }
}

void LightManager::UpdateCullingRecords()
{
    if (m_StaleRecords == 0)
        return;
    // Gaps must go before the loop: FillCullingData dereferences the light in its slot.
    CloseGaps();
    for (size_t k = 0; k < m_CullingRecords.size(); ++k)
    {
        LightCullingRecord& record = m_CullingRecords[k];
        if (record.stale == 0)
            continue;
        FillCullingData(k);
        record.stale = 0;
    }
    m_StaleRecords = 0;
}

dynamic_array<Light*> LightManager::GetLights(int32_t type, int32_t layer) const
{
    dynamic_array<Light*> result;
    // Layer 33 selects bit 1 and layer -1 selects bit 31.
    const uint32_t bit = uint32_t(1) << (uint32_t(layer) & 31u);
    for (Light* light = m_First; light != nullptr; light = GetNextLight(*light))
    {
        const SharedLightData& data = light->GetLightData();
        if (data.m_Type == type && (data.m_CullingMask & bit) != 0)
            result.push_back(light);
    }
    return result;
}

SharedFalloffTable* LightManager::GetOrCreateFalloffTable(const float* samples)
{
    // Without a realtime-GI runtime there is no default table: the default curve gets none.
    if (NamesDefaultFalloff(samples))
        return DefaultFalloffTable();
    // The default table is compared by hash before the cache is searched, so a curve equal to the
    // default shares that table instead of getting a cached copy.
    const Hash128 key = HashFalloffValues(samples);
    if (SharedFalloffTable* fallback = DefaultFalloffTable())
    {
        // The reference from DefaultFalloffTable passes to the caller on a match and must be
        // released otherwise.
        if (fallback->Hash() == key)
            return fallback;
        fallback->Release();
    }
    if (SharedFalloffTable* cached = m_FalloffTables.Find(key))
        return cached;
    // The new table's first reference goes to the cache, and Add returns it with a second one for
    // the caller.
    return m_FalloffTables.Add(key, SharedFalloffTable::Create(samples));
}

namespace
{
void SetAllLightsFalloff(const float* samples)
{
    LightManager* manager = GetLightManager();
    if (manager == nullptr)
        return;
    // The next light is read from the current one after its table is set, so the light must still
    // be listed then. The result is dropped, and the walk goes on whatever it was.
    for (Light* light = manager->GetFirstLight(); light != nullptr; light = manager->GetNextLight(*light))
        (void)light->SetFalloffTable(samples, 13);
}
}

void SetAllLightsFalloffToInverseSquared() { SetAllLightsFalloff(kInverseSquaredFalloff); }
void SetAllLightsFalloffToLegacy() { SetAllLightsFalloff(kLegacyFalloff); }

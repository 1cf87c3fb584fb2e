/*
 * Keeps the active zones in a doubly linked list whose links are stored in the zones themselves,
 * and walks that list to add up wind at a box. The manager does not own the zones: they add and
 * remove themselves, and either side may be destroyed first. A single global instance is created
 * and destroyed by the functions at the end, and queries through the reference getter are valid
 * only in between.
 */
#include "Modules/Wind/WindManager.h"

#include "Modules/Wind/WindZone.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Settings/TimeManager.h"

namespace
{
WindManager* s_WindManager = nullptr;
}

WindManager::WindManager() = default;

WindManager::~WindManager()
{
    // Zones that outlive the manager must not point into a list that is gone.
    for (WindZone* zone = m_First; zone != nullptr;)
    {
        // The next link has to be read before it is cleared, or the walk would stop after the
        // first zone.
        WindZone* next = zone->m_NextZone;
        zone->m_PreviousZone = zone->m_NextZone = nullptr;
        zone = next;
    }
    m_First = m_Last = nullptr;
}

void WindManager::Remove(WindZone& zone)
{
    // The first zone has no previous link, so it is recognised by comparing it with the head. A
    // lone zone has two null links and is still listed.
    const bool listed = zone.m_PreviousZone != nullptr || m_First == &zone;
    if (!listed)
        return;
    if (zone.m_PreviousZone != nullptr)
        zone.m_PreviousZone->m_NextZone = zone.m_NextZone;
    else
        m_First = zone.m_NextZone;
    if (zone.m_NextZone != nullptr)
        zone.m_NextZone->m_PreviousZone = zone.m_PreviousZone;
    else
        m_Last = zone.m_PreviousZone;
    // Cleared links are what mark a zone as unlisted; a leftover previous link would make a second
    // Remove edit its old neighbours.
    zone.m_PreviousZone = zone.m_NextZone = nullptr;
}

void WindManager::Add(WindZone& zone)
{
    // This makes adding a listed zone a move to the end, and leaves its next link null as the new
    // tail needs.
    Remove(zone);
    zone.m_PreviousZone = m_Last;
    if (m_Last != nullptr)
        m_Last->m_NextZone = &zone;
    else
        m_First = &zone;
    m_Last = &zone;
}

WindZone* WindManager::GetNext(const WindZone& zone) { return zone.m_NextZone; }

Vector4f WindManager::ComputeWindForce(const AABB& box, float windTime) const
{
    Vector4f sum(0.0f, 0.0f, 0.0f, 0.0f);
    for (const WindZone* zone = m_First; zone != nullptr; zone = zone->m_NextZone)
    {
        const Vector4f force = zone->ComputeWindForce(box, windTime);
        // The fourth component adds up the turbulence strengths, apart from the force vector.
        sum = Vector4f(sum.x + force.x, sum.y + force.y, sum.z + force.z, sum.w + force.w);
    }
    return sum;
}

Vector4f WindManager::ComputeWindForce(const AABB& box) const { return ComputeWindForce(box, GetWindTime()); }

Vector3f WindManager::ComputeMainWind(const AABB& box, int32_t mode) const
{
    Vector3f sum(0.0f, 0.0f, 0.0f);
    for (const WindZone* zone = m_First; zone != nullptr; zone = zone->m_NextZone)
    {
        if (zone->GetMode() != mode)
            continue;
        if (zone->GetMode() == kWindZoneDirectional)
            sum = sum + zone->ComputeForward() * zone->GetWindMain();
        else
        {
            const Vector3f position = zone->GetWorldPosition();
            // Falloff acts as a gate and not as a weight here: a radial zone in reach adds its
            // full main strength.
            if (zone->ComputeFalloff(box, position) > 0.0f)
                sum = sum + zone->ComputeRadialDirection(box, position) * zone->GetWindMain();
        }
    }
    return sum;
}

size_t WindManager::GetCount() const
{
    size_t count = 0;
    for (const WindZone* zone = m_First; zone != nullptr; zone = zone->m_NextZone)
        ++count;
    return count;
}

// Walks from the head, so the cost grows with the index; past the end the output is left as it
// was.
void WindManager::GetZone(size_t index, WindZoneSample& out) const
{
    const WindZone* zone = m_First;
    for (; zone != nullptr && index > 0; --index)
        zone = zone->m_NextZone;
    if (zone != nullptr)
        zone->FillSample(out);
}

WindManager* GetWindManagerPtr() { return s_WindManager; }
WindManager& GetWindManager() { return *s_WindManager; }

void CreateWindManager()
{
    // A second call keeps the existing manager and the zones it lists.
    if (s_WindManager == nullptr)
        s_WindManager = TOVAN_NEW(WindManager, kMemWind)();
}

void DestroyWindManager()
{
    TOVAN_DELETE(s_WindManager, kMemWind);
    s_WindManager = nullptr;
}

float GetWindTime()
{
    TimeManager* time = GetTimeManagerPtr();
    // Without a time manager the time is 0, so the pulse depends on the box's position alone.
    return time != nullptr ? float(time->GetTimeSinceLevelLoad()) : 0.0f;
}

#pragma once
// The enabled wind zones in the order they became active, and the wind they blow at a box. The
// particle system's external forces read the same list through WindZoneList. Main thread only.
#include "Modules/ParticleSystem/Modules/WindZoneList.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector4f.h"

class WindZone;

class WindManager final : public WindZoneList
{
public:
    WindManager();
    ~WindManager() override;

    // Unlinks the zone when it is listed, then appends it at the end.
    void Add(WindZone& zone);
    void Remove(WindZone& zone);

    WindZone* GetFirst() const { return m_First; }
    static WindZone* GetNext(const WindZone& zone);

    // The sum of every listed zone's force at the box, at the time since the scene was loaded.
    Vector4f ComputeWindForce(const AABB& box) const;
    Vector4f ComputeWindForce(const AABB& box, float windTime) const;
    // The summed main-wind direction of the zones whose mode equals `mode` exactly, with neither
    // pulse nor turbulence: directional zones everywhere, radial ones where the box is in reach.
    Vector3f ComputeMainWind(const AABB& box, int32_t mode) const;

    size_t GetCount() const override;
    void GetZone(size_t index, WindZoneSample& out) const override;

private:
    WindZone* m_First = nullptr;
    WindZone* m_Last = nullptr;
};

// The manager lives from the wind module's start to its clean-up; null outside that.
WindManager* GetWindManagerPtr();
WindManager& GetWindManager();
void CreateWindManager();
void DestroyWindManager();
// The time the zones pulse by: the current time plus the level-load offset, as one float.
float GetWindTime();

#pragma once
// The behaviour that blows wind: along the direction its game object faces (directional) or
// outward from its position within a radius (radial), with a main strength, a turbulence and a
// slow pulse. While it is enabled on an active game object it sits in the wind manager's list.
// Main thread only.
#include "Modules/ParticleSystem/Modules/WindZoneList.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Objects/Behaviour.h"

class WindZone final : public Behaviour
{
    DECLARE_OBJECT_CLASS(WindZone, Behaviour)
public:
    WindZone(MemLabelIdentifier label, ObjectCreationMode mode);
    ~WindZone() override;

    void Reset() override;

    // One zone's force at a box at a wind time: direction times main strength in x, y, z and the
    // turbulence in w, both scaled by the pulse (and by the falloff for a radial zone).
    Vector4f ComputeWindForce(const AABB& box, float time) const;
    // Radial zones: whether the box lies within reach, and the direction from the zone to the
    // box's upper half; the falloff is 1 − d² / radius² with d the distance to the box.
    float ComputeFalloff(const AABB& box) const { return ComputeFalloff(box, GetWorldPosition()); }
    // The same with the zone's world position already at hand.
    float ComputeFalloff(const AABB& box, const Vector3f& position) const;
    Vector3f ComputeRadialDirection(const AABB& box, const Vector3f& position) const;
    // Directional zones: the normalised forward axis in world space.
    Vector3f ComputeForward() const;
    Vector3f GetWorldPosition() const;

    int32_t GetMode() const { return m_Mode; }
    float GetRadius() const { return m_Radius; }
    float GetWindMain() const { return m_WindMain; }
    float GetWindTurbulence() const { return m_WindTurbulence; }
    float GetWindPulseMagnitude() const { return m_WindPulseMagnitude; }
    float GetWindPulseFrequency() const { return m_WindPulseFrequency; }
    void SetMode(int32_t mode) { m_Mode = mode; }
    // A non-finite value would never let the wind settle: it is refused with one logged error and
    // the old value kept.
    void SetRadius(float value) { SetFinite(m_Radius, value, "radius"); }
    void SetWindMain(float value) { SetFinite(m_WindMain, value, "windMain"); }
    void SetWindTurbulence(float value) { SetFinite(m_WindTurbulence, value, "windTurbulence"); }
    void SetWindPulseMagnitude(float value) { SetFinite(m_WindPulseMagnitude, value, "windPulseMagnitude"); }
    void SetWindPulseFrequency(float value) { SetFinite(m_WindPulseFrequency, value, "windPulseFrequency"); }

    void FillSample(WindZoneSample& out) const;

    // The zone's node in the manager's list; the manager alone links and unlinks it.
    WindZone* m_PreviousZone = nullptr;
    WindZone* m_NextZone = nullptr;

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    static void SetFinite(float& field, float value, const char* name);

    int32_t m_Mode = kWindZoneDirectional;
    float m_Radius = 20.0f;
    float m_WindMain = 1.0f;
    float m_WindTurbulence = 1.0f;
    float m_WindPulseMagnitude = 0.5f;
    float m_WindPulseFrequency = 0.01f;
};

/*
 * Implements one wind source, which either blows along its forward axis everywhere or pushes
 * outwards from its position within a radius. The force on a box is a direction times the main
 * strength, scaled by a pulse that varies with time and place and, for a radial zone, by falloff.
 * Position and axis are read from the transform at each query, so a moved zone needs no update
 * step. AddToManager and RemoveFromManager tie the zone to the manager's list.
 */
#include "Modules/Wind/WindZone.h"

#include <cmath>
#include "Modules/Wind/WindManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(WindZone, {.persistentTypeID = 182})

namespace
{
const float kPi = 3.1415927f;

// The squared distance from a point to a box: 0 inside, per axis the distance past the face.
float SqrDistanceToBox(const Vector3f& p, const AABB& box)
{
    // For the point (0, 0, 0) and a box centred at (11, 0, 0) with extent 1, the x face is 10 away
    // and the other axes add nothing, giving 100.
    float d2 = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float lo = box.m_Center[axis] - box.m_Extent[axis];
        const float hi = box.m_Center[axis] + box.m_Extent[axis];
        float d = 0.0f;
        if (p[axis] < lo)
            d = lo - p[axis];
        else if (p[axis] > hi)
            d = p[axis] - hi;
        d2 += d * d;
    }
    return d2;
}

// A vector of length zero comes back as zero, which avoids a division by 0 when a target coincides
// with the zone.
Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length != 0.0f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}
} // namespace

WindZone::WindZone(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

WindZone::~WindZone()
{
    // The unlinking keeps the list from pointing at a destroyed zone; the manager may already be
    // gone, in which case it has cleared the links itself.
    if (WindManager* manager = GetWindManagerPtr())
        manager->Remove(*this);
}

template<class TransferFunction>
void WindZone::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Mode);
    TRANSFER(m_Radius);
    TRANSFER(m_WindMain);
    TRANSFER(m_WindTurbulence);
    TRANSFER(m_WindPulseMagnitude);
    TRANSFER(m_WindPulseFrequency);
}
IMPLEMENT_TRANSFERS(WindZone)

void WindZone::Reset()
{
    Super::Reset();
    m_Mode = kWindZoneDirectional;
    m_Radius = 20.0f;
    m_WindMain = 1.0f;
    m_WindTurbulence = 1.0f;
    m_WindPulseMagnitude = 0.5f;
    m_WindPulseFrequency = 0.01f;
}

// Shared check for the float settings: NaN and infinities are logged under the given name and the
// field keeps its old value.
void WindZone::SetFinite(float& field, float value, const char* name)
{
    if (!std::isfinite(value))
    {
        ErrorString(FormatString("WindZone.%s must be finite; the value is left at %g.", name, double(field)).c_str());
        return;
    }
    field = value;
}

Vector3f WindZone::GetWorldPosition() const
{
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryTransform() : nullptr;
    // A zone without a game object or transform is treated as standing at the origin.
    return transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

Vector3f WindZone::ComputeForward() const
{
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryTransform() : nullptr;
    const Vector3f forward(0.0f, 0.0f, 1.0f);
    // Normalizing keeps the transform from changing the wind's strength, which comes from the main
    // setting alone.
    return NormalizeOrZero(transform != nullptr ? transform->TransformDirection(forward) : forward);
}

float WindZone::ComputeFalloff(const AABB& box, const Vector3f& position) const
{
    const float d2 = SqrDistanceToBox(position, box);
    // The fall is quadratic: at radius 20, a box 10 away gets 1 - 100/400 = 0.75. Past the radius
    // the result is negative and is not clamped, so callers must test for above 0.
    return 1.0f - d2 / (m_Radius * m_Radius);
}

Vector3f WindZone::ComputeRadialDirection(const AABB& box, const Vector3f& position) const
{
    // The extent is half the box's size, so the aim point lies midway between the centre and the
    // top face.
    const Vector3f target(box.m_Center.x, box.m_Center.y + 0.5f * box.m_Extent.y, box.m_Center.z);
    return NormalizeOrZero(target - position);
}

Vector4f WindZone::ComputeWindForce(const AABB& box, float time) const
{
    // The box's x and z shift the phase, so the pulse travels across the scene. With the default
    // frequency of 0.01, 100 seconds advance it by pi.
    const float phase = time * kPi * m_WindPulseFrequency + 0.1f * box.m_Center.x + 0.1f * box.m_Center.z;
    // The cosines run at different rates, so the pulse does not simply repeat with the fastest
    // one. Their sum lies within -3 and 3, which at magnitude 0.5 keeps the pulse between about
    // 0.5 and 1.5.
    const float pulse = (std::cos(phase) + std::cos(0.375f * phase) + std::cos(0.05f * phase)) * 0.333f * m_WindPulseMagnitude + 1.0f;
    if (m_Mode != kWindZoneDirectional)
    {
        const Vector3f position = GetWorldPosition();
        const float falloff = ComputeFalloff(box, position);
        // The negated test also catches NaN, which a radius of 0 gives for a zone inside the box
        // (0 / 0).
        if (!(falloff > 0.0f))
            return Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
        const Vector3f direction = ComputeRadialDirection(box, position);
        const float s = falloff * pulse;
        const Vector3f force = direction * (m_WindMain * s);
        // The fourth component carries turbulence, scaled by the same falloff and pulse as the
        // force.
        return Vector4f(force.x, force.y, force.z, m_WindTurbulence * s);
    }
    const Vector3f force = ComputeForward() * (m_WindMain * pulse);
    return Vector4f(force.x, force.y, force.z, m_WindTurbulence * pulse);
}

void WindZone::FillSample(WindZoneSample& out) const
{
    // The sample is a copy of the current state, so later changes to the zone do not reach it;
    // without a transform the matrix is identity.
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryTransform() : nullptr;
    if (transform != nullptr)
        out.localToWorld = transform->GetLocalToWorldMatrix();
    else
        out.localToWorld.SetIdentity();
    out.m_Mode = m_Mode;
    out.m_Radius = m_Radius;
    out.m_WindMain = m_WindMain;
    out.m_WindTurbulence = m_WindTurbulence;
    out.m_WindPulseMagnitude = m_WindPulseMagnitude;
    out.m_WindPulseFrequency = m_WindPulseFrequency;
}

void WindZone::AddToManager()
{
    // With no manager the zone just stays unlisted; adding one that is already listed moves it to
    // the end.
    if (WindManager* manager = GetWindManagerPtr())
        manager->Add(*this);
}

void WindZone::RemoveFromManager()
{
    if (WindManager* manager = GetWindManagerPtr())
        manager->Remove(*this);
}

/*
 * Decides, as a contact with the effector begins, whether the other body passes through it and
 * whether friction and bounce act on its sides. The decision is stored on the contact itself, as a
 * kept-disabled flag or as zeroed friction and restitution. A settings change therefore goes
 * through RefreshEffector, which destroys the current contacts so that new ones are judged by the
 * new values. Grouping reads the flags of earlier contacts, so its result depends on which contact
 * began first.
 */
#include "Modules/Physics2D/Effectors/ContactEffectors2D.h"

#include <cmath>
#include "External/Physics2DKit/Body.h"
#include "External/Physics2DKit/Contact.h"
#include "External/Physics2DKit/Fixture.h"
#include "External/Physics2DKit/World.h"
#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Effectors/ForceEffectors2D.h"
#include "Modules/Physics2D/Physics2DManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Transfer/NameConversionRegistry.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(PlatformEffector2D, {.persistentTypeID = 251, .callbacks = {.initialize = PlatformEffector2D::InitializeClass}})

using namespace Physics2DKit;
using namespace effector2d;

namespace
{
// Compared with a difference of cosines, not of angles. It keeps a normal lying exactly on the
// edge of the arc solid despite float rounding.
const float kArcTolerance = 0.000001f;
const float kTinyLength = 1.1920929e-7f;

// The keep flag is what OtherBodyPassesThrough later looks for. In Box2D, SetEnabled(false) on its
// own lasts only for the current step.
void SwitchOff(b2Contact& contact)
{
    contact.SetKeepDisabled(true);
    contact.SetEnabled(false);
}

// An infinite stored arc becomes 0 here, not the upper bound that clamping alone would suggest.
float FiniteOrZero(float v) { return std::isfinite(v) ? v : 0.0f; }
} // namespace

void PlatformEffector2D::InitializeClass()
{
    // Data stored under the first name is read into the field that Transfer names by the second.
    RegisterAllowNameConversion("PlatformEffector2D", "m_OneWay", "m_UseOneWay");
    RegisterAllowNameConversion("PlatformEffector2D", "m_SideFriction", "m_UseSideFriction");
    RegisterAllowNameConversion("PlatformEffector2D", "m_SideBounce", "m_UseSideBounce");
    RegisterAllowNameConversion("PlatformEffector2D", "m_SideAngleVariance", "m_SideArc");
}

PlatformEffector2D::PlatformEffector2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) { SetDefaults(); }

void PlatformEffector2D::SetDefaults()
{
    m_UseOneWay = true;
    m_UseOneWayGrouping = false;
    m_UseSideFriction = false;
    m_UseSideBounce = false;
    m_SurfaceArc = 180.0f;
    m_SideArc = 1.0f;
    m_RotationalOffset = 0.0f;
}

void PlatformEffector2D::Reset()
{
    Super::Reset();
    SetDefaults();
}

// Writes the fields directly, because each setter would also run RefreshEffector.
void PlatformEffector2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_SurfaceArc = ClampSetting(FiniteOrZero(m_SurfaceArc), 0.0f, 360.0f);
    m_SideArc = ClampSetting(FiniteOrZero(m_SideArc), 0.0f, 180.0f);
    m_RotationalOffset = ClampSetting(FiniteOrZero(m_RotationalOffset), -kMaxAngle, kMaxAngle);
}

// The value is stored before the refresh, so contacts that begin afterwards see it. Setting an
// unchanged value still destroys the current contacts.
void PlatformEffector2D::SetUseOneWay(bool value)
{
    m_UseOneWay = value;
    RefreshEffector();
}
void PlatformEffector2D::SetUseOneWayGrouping(bool value)
{
    m_UseOneWayGrouping = value;
    RefreshEffector();
}
void PlatformEffector2D::SetUseSideFriction(bool value)
{
    m_UseSideFriction = value;
    RefreshEffector();
}
void PlatformEffector2D::SetUseSideBounce(bool value)
{
    m_UseSideBounce = value;
    RefreshEffector();
}
void PlatformEffector2D::SetSurfaceArc(float degrees)
{
    // At 360 the half arc is 180 degrees and its cosine is -1, so no normal falls outside and
    // nothing passes.
    m_SurfaceArc = ClampSetting(degrees, 0.0f, 360.0f);
    RefreshEffector();
}
void PlatformEffector2D::SetSideArc(float degrees)
{
    m_SideArc = ClampSetting(degrees, 0.0f, 180.0f);
    RefreshEffector();
}
void PlatformEffector2D::SetRotationalOffset(float degrees)
{
    m_RotationalOffset = ClampSetting(degrees, -kMaxAngle, kMaxAngle);
    RefreshEffector();
}

// Searches the other body's contacts for one that this effector has already switched off, so that
// a body with several colliders passes through as a whole.
bool PlatformEffector2D::OtherBodyPassesThrough(const EffectorContact& record) const
{
    if (!record.otherBody)
        return false;
    for (b2ContactEdge* edge = record.otherBody->GetContactList(); edge; edge = edge->next)
    {
        b2Contact* contact = edge->contact;
        if (!contact->IsKeepDisabled())
            continue;
        for (const b2Fixture* fixture : {contact->GetFixtureA(), contact->GetFixtureB()})
        {
            // Other code may also keep contacts disabled, so the flag counts only if one side's
            // collider belongs to this effector.
            const Collider2D* collider = static_cast<const Collider2D*>(fixture->GetUserData());
            if (collider && collider->GetUsedByEffector() && collider->GetEffector() == this)
                return true;
        }
    }
    return false;
}

void PlatformEffector2D::OnEffectorContactBegin(EffectorContact& record)
{
    b2Contact& contact = *record.contact;
    if (!m_UseOneWay && m_UseSideFriction && m_UseSideBounce)
        return;
    if (m_UseOneWayGrouping && OtherBodyPassesThrough(record))
        SwitchOff(contact);
    // Once the contact is off, by grouping or from before, the arcs have nothing left to decide.
    if (contact.IsKeepDisabled())
        return;
    // At a zero arc the cosine limit is 1, and the tolerance below would keep a normal pointing
    // straight up solid. This case makes every contact pass instead.
    if (m_UseOneWay && m_SurfaceArc < kTinyLength)
    {
        SwitchOff(contact);
        return;
    }
    const GameObject* go = record.effectorCollider->GetGameObjectPtr();
    Transform* transform = go ? go->QueryComponent<Transform>() : nullptr;
    if (!transform)
        return;
    // Turns (0, 1) counterclockwise by the offset: 90 degrees gives (-1, 0). The transform can
    // change the length, and z is dropped, so the result is normalised before it is used in dot
    // products.
    const float theta = m_RotationalOffset * kDegreesToRadians;
    const Vector3f up3 = transform->TransformVector(Vector3f(-std::sin(theta), std::cos(theta), 0.0f));
    const float upLength = std::sqrt(up3.x * up3.x + up3.y * up3.y);
    if (upLength < kTinyLength)
        return;
    const b2Vec2 up(up3.x / upLength, up3.y / upLength);
    b2WorldManifold world;
    contact.GetWorldManifold(&world);
    // Box2D's normal points from fixture A to fixture B. The flip makes it point from the effector
    // to the other body.
    const b2Vec2 normal = record.effectorIsFixtureA ? world.normal : -world.normal;
    if (m_UseOneWay)
    {
        // With an arc of 180, c is about 0. A body landing on top has e = 1 and stays solid; one
        // hitting from below has e = -1 and is switched off.
        const float c = std::cos(m_SurfaceArc * 0.5f * kDegreesToRadians);
        const float e = b2Dot(up, normal);
        if (std::fabs(e - c) > kArcTolerance && e < c)
        {
            SwitchOff(contact);
            return;
        }
    }
    if (m_UseSideFriction && m_UseSideBounce)
        return;
    // t is the sine of the angle between normal and up, near 1 or -1 when the normal is sideways.
    // The default arc of 1 gives s = cos(0.5 degrees), about 0.99996, so only normals within half
    // a degree of perpendicular count as sides.
    const float s = std::cos(m_SideArc * 0.5f * kDegreesToRadians);
    const float t = normal.x * up.y - normal.y * up.x;
    if (t < -s || t > s)
    {
        if (!m_UseSideFriction)
            contact.SetFriction(0.0f);
        if (!m_UseSideBounce)
            contact.SetRestitution(0.0f);
    }
    else
    {
        // Restores the values mixed from the two fixtures, in case the contact still carries
        // zeros.
        contact.ResetFriction();
        contact.ResetRestitution();
    }
}

void PlatformEffector2D::RefreshEffector()
{
    // Runs while the records still exist. Box2D does not update contacts between sleeping bodies,
    // so bodies left asleep would not be judged again.
    WakeEffectorContactBodies();
    if (!GetContacts().empty())
        if (Physics2DManager* manager = GetPhysics2DManager(); manager && manager->GetWorld())
        {
            // The pointers are copied out because destroying a contact changes the list that holds
            // them.
            dynamic_array<b2Contact*> contacts(kMemTempAlloc);
            for (const EffectorContact& record : GetContacts())
                contacts.push_back(record.contact);
            // A touching contact reports its end first, which removes its record.
            for (b2Contact* contact : contacts)
                manager->GetWorld()->GetContactManager().Destroy(contact);
        }
    Super::RefreshEffector();
}

template<class TransferFunction>
void PlatformEffector2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_RotationalOffset);
    TRANSFER(m_UseOneWay);
    // Pads after the two one-byte switches so that the float that follows starts aligned. A switch
    // added to this run must stay before the padding.
    transfer.Transfer(m_UseOneWayGrouping, "m_UseOneWayGrouping", kAlignBytesFlag);
    TRANSFER(m_SurfaceArc);
    TRANSFER(m_UseSideFriction);
    transfer.Transfer(m_UseSideBounce, "m_UseSideBounce", kAlignBytesFlag);
    TRANSFER(m_SideArc);
}

IMPLEMENT_TRANSFERS(PlatformEffector2D)

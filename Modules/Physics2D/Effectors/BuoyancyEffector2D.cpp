/*
 * Applies lift, flow and drag to the part of each touching shape that lies below a level surface
 * line. For each contact, UpdateEffector has SubmergedPart find the area and world centroid under
 * the surface, then applies the forces at that centroid, so a tilted body rights itself or rolls
 * through the offset from its center of mass. Unlike the area effector it works per contact, not
 * per body: each shape contributes its own share.
 */
#include "Modules/Physics2D/Effectors/ForceEffectors2D.h"

#include <cmath>
#include "External/Physics2DKit/Body.h"
#include "External/Physics2DKit/CapsuleShape.h"
#include "External/Physics2DKit/CircleShape.h"
#include "External/Physics2DKit/Fixture.h"
#include "External/Physics2DKit/PolygonShape.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(BuoyancyEffector2D, {.persistentTypeID = 253})

using namespace Physics2DKit;
using namespace effector2d;

namespace
{
// Parts smaller than this are discarded before their centroid is read, which matters because the
// clipping divides by the area.
const float kTinyArea = 1.1920929e-7f;

struct Submerged
{
    // The centroid is in world space; it is meaningful only when the function filling it answered
    // true.
    float area = 0.0f;
    b2Vec2 centroid = b2Vec2(0.0f, 0.0f);
};

bool SubmergedCircle(const b2CircleShape& circle, const b2Transform& xf, float surface, Submerged& out)
{
    const float r = circle.m_radius;
    const b2Vec2 q = b2Mul(xf, circle.m_p);
    const float depth = surface - q.y;
    // This exit and the next keep depth within -r and r, outside which the arcsine and the square
    // root below have no real result.
    if (depth < 1.1754944e-38f - r)
        return false;
    if (depth > r)
    {
        out.area = r * 3.1415927f * r;
        out.centroid = q;
        return true;
    }
    const double r2 = double(r) * double(r);
    // Area of the circular segment below the line. With r = 1 and the center on the surface, depth
    // is 0 and the area is half the circle, about 1.571.
    out.area = float(r2 * (std::asin(double(depth) / double(r)) + 1.5707963705062866) + double(depth) * std::sqrt(r2 - double(depth) * double(depth)));
    // Holds the square of half the water line's length. In the same half circle it is 1, which
    // puts the centroid 0.6667 / 1.571, about 0.424, below the center.
    const float chord = r * r - depth * depth;
    out.centroid = b2Vec2(q.x, q.y + (-0.6666667f * chord * std::sqrt(chord) / out.area));
    return true;
}

// The part of a convex outline (body frame, counter-clockwise) below the surface.
bool SubmergedPolygon(const b2Vec2* vertices, int32_t n, const b2Fixture& fixture, const b2Transform& xf, float surface, Submerged& out)
{
    // Sized by the solver's vertex limit, so n must not exceed b2_maxPolygonVertices.
    float depths[b2_maxPolygonVertices];
    bool previous = false;
    int32_t into = -1, out2Index = -1, dives = 0;
    for (int32_t i = 0; i < n; ++i)
    {
        // Height of the vertex above the surface, negative when under water. Only the y row of the
        // transform is needed, since the surface is level.
        depths[i] = xf.q.s * vertices[i].x + xf.q.c * vertices[i].y - (surface - xf.p.y);
        const bool submerged = depths[i] < -1.1920929e-7f;
        if (i > 0)
        {
            if (submerged && !previous)
            {
                // Both indices name the vertex before a crossing: into the last dry one, out2Index
                // the last wet one.
                into = i - 1;
                ++dives;
            }
            else if (!submerged && previous)
            {
                out2Index = i - 1;
                ++dives;
            }
        }
        previous = submerged;
    }
    if (dives == 0)
    {
        // No crossing means all vertices are on the same side, so the last one speaks for all.
        if (!previous)
            return false;
        out.area = fixture.GetMassData().area;
        out.centroid = b2Mul(xf, fixture.GetMassData().center);
        return true;
    }
    // The loop never looks at the edge from the last vertex back to the first. A convex outline
    // crosses the line twice, so a single crossing found means the other is on that edge.
    if (dives == 1)
    {
        if (into == -1)
            into = n - 1;
        else
            out2Index = n - 1;
    }
    const int32_t intoNext = (into + 1) % n, outNext = (out2Index + 1) % n;
    // Fraction along the edge where the height reaches 0: from 1 down to -3 it is 0.25. One end is
    // wet and the other dry, so the heights differ and the divisor is not 0.
    const float lambdaIn = -depths[into] / (depths[intoNext] - depths[into]);
    const float lambdaOut = -depths[out2Index] / (depths[outNext] - depths[out2Index]);
    const b2Vec2 in = (1.0f - lambdaIn) * vertices[into] + lambdaIn * vertices[intoNext];
    const b2Vec2 exit = (1.0f - lambdaOut) * vertices[out2Index] + lambdaOut * vertices[outNext];
    float area = 0.0f;
    b2Vec2 moment(0.0f, 0.0f);
    b2Vec2 p2 = vertices[intoNext];
    // Sums a fan of triangles from the entry point over the wet vertices to the exit point. For a
    // unit square with its base at y = 0 and the surface at 0.5, two triangles of 0.25 give area
    // 0.5 and centroid (0.5, 0.25). The outline must be counter-clockwise for the areas to be
    // positive.
    for (int32_t i = intoNext; i != outNext;)
    {
        i = (i + 1) % n;
        const b2Vec2 p3 = i == outNext ? exit : vertices[i];
        const float t = 0.5f * b2Cross(p2 - in, p3 - in);
        area += t;
        moment += (t * 0.33333334f) * (in + p2 + p3);
        p2 = p3;
    }
    out.area = area;
    out.centroid = b2Mul(xf, (1.0f / area) * moment);
    return true;
}

bool SubmergedPart(const b2Fixture& fixture, const b2Transform& xf, float surface, Submerged& out)
{
    const b2Shape* shape = fixture.GetShape();
    switch (shape->GetType())
    {
        case b2Shape::e_circle:
            return SubmergedCircle(*static_cast<const b2CircleShape*>(shape), xf, surface, out);
        case b2Shape::e_polygon:
        {
            const b2PolygonShape& polygon = *static_cast<const b2PolygonShape*>(shape);
            return SubmergedPolygon(polygon.m_vertices, polygon.m_count, fixture, xf, surface, out);
        }
        case b2Shape::e_capsule:
        {
            // Clipped as the four-vertex box around it; whole, it keeps the true capsule's mass.
            const b2CapsuleShape& capsule = *static_cast<const b2CapsuleShape*>(shape);
            const float r = capsule.m_radius;
            b2Vec2 u = capsule.m_p2 - capsule.m_p1;
            const float length = u.Length();
            if (length >= 1.1920929e-7f)
                u = (1.0f / length) * u;
            const b2Vec2 normal(-u.y, u.x);
            // Corners are listed counter-clockwise, as the clipping needs.
            const b2Vec2 box[4] = {capsule.m_p1 - r * u + r * normal, capsule.m_p1 - r * u - r * normal, capsule.m_p2 + r * u - r * normal, capsule.m_p2 + r * u + r * normal};
            return SubmergedPolygon(box, 4, fixture, xf, surface, out);
        }
        default:
            return false;
    }
}

b2Vec2 VelocityAt(const b2Body* body, const b2Vec2& point)
{
    // An effector without a body counts as standing still.
    if (!body)
        return b2Vec2(0.0f, 0.0f);
    const b2Vec2& c = body->GetWorldCenter();
    const float w = body->GetAngularVelocity();
    // Linear velocity plus the turning part: at 2 radians per second, a point 1 above the center
    // moves by an extra (-2, 0).
    return body->GetLinearVelocity() + b2Vec2(-w * (point.y - c.y), w * (point.x - c.x));
}
} // namespace

BuoyancyEffector2D::BuoyancyEffector2D(MemLabelIdentifier label, ObjectCreationMode mode) : ForceEffector2D(label, mode) { SetDefaults(); }

void BuoyancyEffector2D::SetDefaults()
{
    m_SurfaceLevel = 0.0f;
    m_Density = 2.0f;
    m_LinearDrag = 5.0f;
    m_AngularDrag = 5.0f;
    m_FlowAngle = 0.0f;
    m_FlowMagnitude = 0.0f;
    m_FlowVariation = 0.0f;
}

void BuoyancyEffector2D::Reset()
{
    Super::Reset();
    SetDefaults();
}

void BuoyancyEffector2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_SurfaceLevel = ClampSetting(m_SurfaceLevel, -kMaxValue, kMaxValue);
    // Written directly, since SetDensity would also wake the touching bodies.
    m_Density = ClampSetting(m_Density, 0.0f, kMaxValue);
    SetLinearDrag(m_LinearDrag);
    SetAngularDrag(m_AngularDrag);
    SetFlowAngle(m_FlowAngle);
    SetFlowMagnitude(m_FlowMagnitude);
    SetFlowVariation(m_FlowVariation);
}

void BuoyancyEffector2D::SetSurfaceLevel(float level) { m_SurfaceLevel = ClampSetting(level, -kMaxValue, kMaxValue); }
void BuoyancyEffector2D::SetDensity(float density)
{
    m_Density = ClampSetting(density, 0.0f, kMaxValue);
    // A sleeping floater would otherwise not react to its changed lift. The other setters here
    // leave bodies asleep.
    WakeEffectorContactBodies();
}
void BuoyancyEffector2D::SetLinearDrag(float drag) { m_LinearDrag = ClampSetting(drag, 0.0f, kMaxValue); }
void BuoyancyEffector2D::SetAngularDrag(float drag) { m_AngularDrag = ClampSetting(drag, 0.0f, kMaxValue); }
void BuoyancyEffector2D::SetFlowAngle(float degrees) { m_FlowAngle = ClampSetting(degrees, -kMaxAngle, kMaxAngle); }
void BuoyancyEffector2D::SetFlowMagnitude(float magnitude) { m_FlowMagnitude = ClampSetting(magnitude, -kMaxValue, kMaxValue); }
void BuoyancyEffector2D::SetFlowVariation(float variation) { m_FlowVariation = ClampSetting(variation, -kMaxValue, kMaxValue); }

void BuoyancyEffector2D::UpdateEffector(float timeStep)
{
    const float flow = m_FlowMagnitude + m_FlowVariation * m_Random.NextFloat();
    const float flowAngle = m_FlowAngle * kDegreesToRadians;
    const b2Vec2 flowForce(flow * std::cos(flowAngle), flow * std::sin(flowAngle));
    Transform* transform = GetGameObjectPtr() ? GetGameObjectPtr()->QueryComponent<Transform>() : nullptr;
    if (!transform)
        return;
    // Scale applies to the level but rotation does not: position 3, scale 2 and level 0.5 put the
    // surface at 4.
    const float surface = transform->GetPosition().y + transform->GetLossyScale().y * m_SurfaceLevel;
    const Physics2DSettings* settings = GetPhysics2DSettings();
    const Vector2f gravity = settings ? settings->GetGravity() : Vector2f(0.0f, -9.81f);
    // The step must be greater than 0; the inverse serves to cap both drags.
    const float invDt = 1.0f / timeStep;
    for (const EffectorContact& record : GetContacts())
    {
        b2Body* body = record.otherBody;
        const b2Fixture* fixture = record.otherFixture;
        if (!body || body->GetType() != b2_dynamicBody || fixture->IsSensor() || fixture->GetMassData().area == 0.0f)
            continue;
        const Rigidbody2D* rigidbody = static_cast<const Rigidbody2D*>(body->GetUserData());
        // With automatic mass, a shape of density 0 is passed over; otherwise density is not
        // looked at.
        if (rigidbody && rigidbody->GetUseAutoMass() && rigidbody->GetBodyType() == kRigidbodyDynamic && fixture->GetDensity() == 0.0f)
            continue;
        Submerged part;
        if (!SubmergedPart(*fixture, body->GetTransform(), surface, part) || part.area < kTinyArea)
            continue;
        const b2Vec2 relative = VelocityAt(body, part.centroid) - VelocityAt(record.effectorBody, part.centroid);
        // The cap keeps drag from doing more than cancel the relative velocity of a body in one
        // step: with mass 1 and a step of 0.02 it is 50, and 50 * v * 0.02 is just v.
        const float drag = std::min(body->GetMass() * invDt, m_LinearDrag * part.area);
        const float gravityScale = rigidbody ? rigidbody->GetGravityScale() : 1.0f;
        const float buoyancy = m_Density * part.area * gravityScale;
        // Lift is opposite to gravity: density 2, area 0.5 and gravity -9.81 give 9.81 upward. It
        // follows the body's gravity scale, so a body with scale 0 gets none.
        const b2Vec2 force = part.area * flowForce - b2Vec2(buoyancy * gravity.x, buoyancy * gravity.y) - drag * relative;
        if (force.LengthSquared() > b2_linearSleepTolerance * b2_linearSleepTolerance)
            ApplyForceAtPoint(*body, Vector2f(force.x, force.y), Vector2f(part.centroid.x, part.centroid.y));
        const float torque = -body->GetAngularVelocity() * std::min(body->GetInertia() * invDt, m_AngularDrag * part.area);
        // Torques below the sleep tolerance are dropped, so a settled body is not woken every step
        // by a remnant.
        if (torque * torque > b2_angularSleepTolerance * b2_angularSleepTolerance)
        {
            // Woken first, because the solver does not integrate torque on a sleeping body.
            WakeBody(*body);
            body->m_torque += torque;
        }
    }
}

template<class TransferFunction>
void BuoyancyEffector2D::Transfer(TransferFunction& transfer)
{
    // Values are read as stored, without the setters' clamping; CheckConsistency brings them into
    // range.
    Super::Transfer(transfer);
    TRANSFER(m_SurfaceLevel);
    TRANSFER(m_Density);
    TRANSFER(m_LinearDrag);
    TRANSFER(m_AngularDrag);
    TRANSFER(m_FlowAngle);
    TRANSFER(m_FlowMagnitude);
    TRANSFER(m_FlowVariation);
}

IMPLEMENT_TRANSFERS(BuoyancyEffector2D)

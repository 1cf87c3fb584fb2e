/*
 * Solves the contacts of one island by sequential impulses, first on velocities and then on
 * positions. The constructor copies what it needs from bodies and manifolds into two parallel
 * arrays, and the solver then works on the caller's position and velocity arrays through the
 * island indices. Velocity constraints must be initialized before warm starting or solving, since
 * the normal, the lever arms and the effective masses are computed there. Solving is meant to be
 * repeated, each pass starting from the velocities the last one left, and the accumulated impulses
 * are finally stored back into the manifolds for the next step.
 */
#include "External/Physics2DKit/ContactSolver.h"

#include "External/Physics2DKit/Body.h"
#include "External/Physics2DKit/Contact.h"
#include "External/Physics2DKit/Fixture.h"
#include "External/Physics2DKit/StackAllocator.h"

namespace Physics2DKit
{
namespace
{
// Above this condition number the two-point block solver is unreliable and one point is kept.
constexpr float kMaxConditionNumber = 1000.0f;

// Solver positions are centers of mass, while shapes are placed relative to the body origin, so
// the origin is recovered here. With center (5, 0), local center (1, 0) and a quarter turn, the
// rotated offset is (0, 1) and the origin is (5, -1).
inline b2Transform BodyTransform(const b2Vec2& center, float angle, const b2Vec2& localCenter)
{
    b2Transform xf;
    xf.q.Set(angle);
    xf.p = center - b2Mul(xf.q, localCenter);
    return xf;
}

// Rebuilds the world normal, one contact point and its separation from the manifold's local data,
// so the geometry follows the bodies as position correction moves them. Negative separation means
// overlap, with both radii counted in.
struct b2PositionSolverManifold
{
    void Initialize(const b2ContactPositionConstraint* pc, const b2Transform& xfA, const b2Transform& xfB, int32_t index)
    {
        switch (pc->type)
        {
            case b2Manifold::e_circles:
            {
                const b2Vec2 pointA = b2Mul(xfA, pc->localPoint);
                const b2Vec2 pointB = b2Mul(xfB, pc->localPoints[0]);
                normal = pointB - pointA;
                normal.Normalize();
                point = 0.5f * (pointA + pointB);
                // Centers 1.0 apart with radii 0.5 and 0.6 give a separation of -0.1. The index is
                // not used, as a circles manifold has a single point.
                separation = b2Dot(pointB - pointA, normal) - pc->radiusA - pc->radiusB;
                break;
            }
            case b2Manifold::e_faceA:
            {
                normal = b2Mul(xfA.q, pc->localNormal);
                const b2Vec2 planePoint = b2Mul(xfA, pc->localPoint);
                const b2Vec2 clipPoint = b2Mul(xfB, pc->localPoints[index]);
                // The reference plane turns with A while the clip point is carried by B. A point
                // 0.015 above the plane with a skin of 0.01 on both sides gives 0.015 - 0.02 =
                // -0.005.
                separation = b2Dot(clipPoint - planePoint, normal) - pc->radiusA - pc->radiusB;
                point = clipPoint;
                break;
            }
            case b2Manifold::e_faceB:
            {
                normal = b2Mul(xfB.q, pc->localNormal);
                const b2Vec2 planePoint = b2Mul(xfB, pc->localPoint);
                const b2Vec2 clipPoint = b2Mul(xfA, pc->localPoints[index]);
                // Measured along B's own outward normal, so this must come before the normal is
                // flipped; afterwards the sign of the distance would be reversed.
                separation = b2Dot(clipPoint - planePoint, normal) - pc->radiusA - pc->radiusB;
                point = clipPoint;
                // The normal always runs from A to B.
                normal = -normal;
                break;
            }
        }
    }

    b2Vec2 normal;
    b2Vec2 point;
    float separation;
};
}

// Copies body and manifold data into the constraint arrays. Every body involved must already have
// its island index, because that index addresses the position and velocity arrays from here on.
// The geometric parts stay zero or unset until InitializeVelocityConstraints.
b2ContactSolver::b2ContactSolver(b2ContactSolverDef* def)
{
    m_step = def->step;
    m_allocator = def->allocator;
    m_count = def->count;
    // Raw stack memory with no constructors run, so a field holds nothing usable until it is
    // assigned.
    m_positionConstraints = static_cast<b2ContactPositionConstraint*>(m_allocator->Allocate(m_count * int32_t(sizeof(b2ContactPositionConstraint))));
    m_velocityConstraints = static_cast<b2ContactVelocityConstraint*>(m_allocator->Allocate(m_count * int32_t(sizeof(b2ContactVelocityConstraint))));
    m_positions = def->positions;
    m_velocities = def->velocities;
    m_contacts = def->contacts;

    for (int32_t i = 0; i < m_count; ++i)
    {
        b2Contact* contact = m_contacts[i];
        const b2Fixture* fixtureA = contact->m_fixtureA;
        const b2Fixture* fixtureB = contact->m_fixtureB;
        const b2Body* bodyA = fixtureA->m_body;
        const b2Body* bodyB = fixtureB->m_body;
        const b2Manifold* manifold = contact->GetManifold();
        const int32_t pointCount = manifold->pointCount;

        b2ContactVelocityConstraint* vc = m_velocityConstraints + i;
        vc->friction = contact->m_friction;
        vc->restitution = contact->m_restitution;
        vc->tangentSpeed = contact->m_tangentSpeed;
        vc->indexA = bodyA->m_islandIndex;
        vc->indexB = bodyB->m_islandIndex;
        vc->invMassA = bodyA->m_invMass;
        vc->invMassB = bodyB->m_invMass;
        vc->invIA = bodyA->m_invI;
        vc->invIB = bodyB->m_invI;
        vc->contactIndex = i;
        vc->pointCount = pointCount;
        vc->K.SetZero();
        vc->normalMass.SetZero();

        b2ContactPositionConstraint* pc = m_positionConstraints + i;
        pc->indexA = bodyA->m_islandIndex;
        pc->indexB = bodyB->m_islandIndex;
        pc->invMassA = bodyA->m_invMass;
        pc->invMassB = bodyB->m_invMass;
        pc->localCenterA = bodyA->m_sweep.localCenter;
        pc->localCenterB = bodyB->m_sweep.localCenter;
        pc->invIA = bodyA->m_invI;
        pc->invIB = bodyB->m_invI;
        pc->localNormal = manifold->localNormal;
        pc->localPoint = manifold->localPoint;
        pc->pointCount = pointCount;
        // The radii the manifold was built with, so that rounded skins are kept apart by them.
        pc->radiusA = manifold->radiusA;
        pc->radiusB = manifold->radiusB;
        pc->type = manifold->type;

        for (int32_t j = 0; j < pointCount; ++j)
        {
            const b2ManifoldPoint* cp = manifold->points + j;
            b2VelocityConstraintPoint* vcp = vc->points + j;
            if (m_step.warmStarting)
            {
                // An impulse is force times step length, so last step's value is rescaled when the
                // step length changes: a stored 3 with dtRatio 0.5 starts at 1.5.
                vcp->normalImpulse = m_step.dtRatio * cp->normalImpulse;
                vcp->tangentImpulse = m_step.dtRatio * cp->tangentImpulse;
            }
            else
            {
                vcp->normalImpulse = 0.0f;
                vcp->tangentImpulse = 0.0f;
            }
            vcp->rA.SetZero();
            vcp->rB.SetZero();
            vcp->normalMass = 0.0f;
            vcp->tangentMass = 0.0f;
            vcp->velocityBias = 0.0f;
            pc->localPoints[j] = cp->localPoint;
        }
    }
}

b2ContactSolver::~b2ContactSolver()
{
    // The stack allocator needs blocks freed in the reverse order of their allocation, so the
    // velocity constraints go first.
    m_allocator->Free(m_velocityConstraints);
    m_allocator->Free(m_positionConstraints);
}

// Computes the world-space data of each contact from the current positions, and the restitution
// target from the current velocities. It must run before WarmStart, which changes those velocities
// and would distort the approach speed measured here.
void b2ContactSolver::InitializeVelocityConstraints()
{
    for (int32_t i = 0; i < m_count; ++i)
    {
        b2ContactVelocityConstraint* vc = m_velocityConstraints + i;
        const b2ContactPositionConstraint* pc = m_positionConstraints + i;
        const b2Manifold* manifold = m_contacts[vc->contactIndex]->GetManifold();

        const int32_t indexA = vc->indexA;
        const int32_t indexB = vc->indexB;
        const float mA = vc->invMassA, mB = vc->invMassB;
        const float iA = vc->invIA, iB = vc->invIB;

        const b2Vec2 cA = m_positions[indexA].c;
        const float aA = m_positions[indexA].a;
        const b2Vec2 vA = m_velocities[indexA].v;
        const float wA = m_velocities[indexA].w;
        const b2Vec2 cB = m_positions[indexB].c;
        const float aB = m_positions[indexB].a;
        const b2Vec2 vB = m_velocities[indexB].v;
        const float wB = m_velocities[indexB].w;

        const b2Transform xfA = BodyTransform(cA, aA, pc->localCenterA);
        const b2Transform xfB = BodyTransform(cB, aB, pc->localCenterB);

        b2WorldManifold worldManifold;
        worldManifold.Initialize(manifold, xfA, pc->radiusA, xfB, pc->radiusB);

        vc->normal = worldManifold.normal;
        const b2Vec2 tangent = b2Cross(vc->normal, 1.0f);

        const int32_t pointCount = vc->pointCount;
        for (int32_t j = 0; j < pointCount; ++j)
        {
            b2VelocityConstraintPoint* vcp = vc->points + j;
            // Lever arms run from each center of mass to the contact point, so a cross product
            // with an impulse gives its angular effect.
            vcp->rA = worldManifold.points[j] - cA;
            vcp->rB = worldManifold.points[j] - cB;

            const float rnA = b2Cross(vcp->rA, vc->normal);
            const float rnB = b2Cross(vcp->rB, vc->normal);
            // The change in relative normal velocity per unit of impulse; its inverse is the
            // effective mass. Two bodies with inverse mass 1 hit through their centers give 2,
            // hence 0.5. When neither body can respond the sum is zero, and a zero mass turns the
            // impulse off without a division by zero.
            const float kNormal = mA + mB + iA * rnA * rnA + iB * rnB * rnB;
            vcp->normalMass = kNormal > 0.0f ? 1.0f / kNormal : 0.0f;

            const float rtA = b2Cross(vcp->rA, tangent);
            const float rtB = b2Cross(vcp->rB, tangent);
            const float kTangent = mA + mB + iA * rtA * rtA + iB * rtB * rtB;
            vcp->tangentMass = kTangent > 0.0f ? 1.0f / kTangent : 0.0f;

            vcp->velocityBias = 0.0f;
            const float vRel = b2Dot(vc->normal, vB + b2Cross(wB, vcp->rB) - vA - b2Cross(wA, vcp->rA));
            // Negative vRel means approach. With restitution 0.5 and an approach at 4, the bias is
            // 2, so the solver aims for a separating speed of 2. Below the threshold the bias
            // stays zero, which lets resting stacks settle without jitter.
            if (vRel < -b2_velocityThreshold)
                vcp->velocityBias = -vc->restitution * vRel;
        }

        if (vc->pointCount == 2)
        {
            const b2VelocityConstraintPoint* vcp1 = vc->points;
            const b2VelocityConstraintPoint* vcp2 = vc->points + 1;
            const float rn1A = b2Cross(vcp1->rA, vc->normal);
            const float rn1B = b2Cross(vcp1->rB, vc->normal);
            const float rn2A = b2Cross(vcp2->rA, vc->normal);
            const float rn2B = b2Cross(vcp2->rB, vc->normal);
            const float k11 = mA + mB + iA * rn1A * rn1A + iB * rn1B * rn1B;
            const float k22 = mA + mB + iA * rn2A * rn2A + iB * rn2B * rn2B;
            // The coupling term: how much an impulse at one point changes the normal velocity at
            // the other.
            const float k12 = mA + mB + iA * rn1A * rn2A + iB * rn1B * rn2B;
            // Tests how far the matrix is from singular without dividing. With k11 = k22 = 2 and
            // k12 = 1 it compares 4 < 1000 * 3 and keeps both points; with k12 = 2 the determinant
            // is 0 and the test fails.
            if (k11 * k11 < kMaxConditionNumber * (k11 * k22 - k12 * k12))
            {
                vc->K.ex.Set(k11, k12);
                vc->K.ey.Set(k12, k22);
                const float det = k11 * k22 - k12 * k12;
                const float invDet = det != 0.0f ? 1.0f / det : 0.0f;
                // The inverse of the symmetric 2 x 2 matrix, stored by columns.
                vc->normalMass.ex.Set(invDet * k22, -invDet * k12);
                vc->normalMass.ey.Set(-invDet * k12, invDet * k11);
            }
            else
            {
                // Nearly redundant points: solve the first alone.
                vc->pointCount = 1;
            }
        }
    }
}

// Applies the impulses carried over from the last step before any iteration, so a resting stack
// starts near its solution. The accumulated values are left as they are: the solver treats them as
// already applied, so this must run once, and before the first SolveVelocityConstraints.
void b2ContactSolver::WarmStart()
{
    for (int32_t i = 0; i < m_count; ++i)
    {
        const b2ContactVelocityConstraint* vc = m_velocityConstraints + i;
        const int32_t indexA = vc->indexA;
        const int32_t indexB = vc->indexB;
        const float mA = vc->invMassA, iA = vc->invIA;
        const float mB = vc->invMassB, iB = vc->invIB;
        b2Vec2 vA = m_velocities[indexA].v;
        float wA = m_velocities[indexA].w;
        b2Vec2 vB = m_velocities[indexB].v;
        float wB = m_velocities[indexB].w;
        const b2Vec2 normal = vc->normal;
        const b2Vec2 tangent = b2Cross(normal, 1.0f);

        for (int32_t j = 0; j < vc->pointCount; ++j)
        {
            const b2VelocityConstraintPoint* vcp = vc->points + j;
            const b2Vec2 P = vcp->normalImpulse * normal + vcp->tangentImpulse * tangent;
            wA -= iA * b2Cross(vcp->rA, P);
            vA -= mA * P;
            wB += iB * b2Cross(vcp->rB, P);
            vB += mB * P;
        }

        m_velocities[indexA].v = vA;
        m_velocities[indexA].w = wA;
        m_velocities[indexB].v = vB;
        m_velocities[indexB].w = wB;
    }
}

// One pass over all contacts. Each works on local copies of the two bodies' velocities and writes
// them back at the end, so the next contact sees the result. Solving one contact disturbs its
// neighbours, which is why repeated passes converge on a common answer. The clamps act on
// accumulated totals, not on single corrections, so a later pass can take back part of what an
// earlier one applied.
void b2ContactSolver::SolveVelocityConstraints()
{
    for (int32_t i = 0; i < m_count; ++i)
    {
        b2ContactVelocityConstraint* vc = m_velocityConstraints + i;
        const int32_t indexA = vc->indexA;
        const int32_t indexB = vc->indexB;
        const float mA = vc->invMassA, iA = vc->invIA;
        const float mB = vc->invMassB, iB = vc->invIB;
        const int32_t pointCount = vc->pointCount;

        b2Vec2 vA = m_velocities[indexA].v;
        float wA = m_velocities[indexA].w;
        b2Vec2 vB = m_velocities[indexB].v;
        float wB = m_velocities[indexB].w;

        const b2Vec2 normal = vc->normal;
        const b2Vec2 tangent = b2Cross(normal, 1.0f);
        const float friction = vc->friction;

        // Friction first: it is bounded by the normal impulse, and the normal matters more.
        for (int32_t j = 0; j < pointCount; ++j)
        {
            b2VelocityConstraintPoint* vcp = vc->points + j;
            const b2Vec2 dv = vB + b2Cross(wB, vcp->rB) - vA - b2Cross(wA, vcp->rA);
            // Subtracting tangentSpeed makes friction drive the surfaces towards that relative
            // speed and not towards rest.
            const float vt = b2Dot(dv, tangent) - vc->tangentSpeed;
            float lambda = vcp->tangentMass * (-vt);
            // Uses the normal impulse accumulated so far, from warm starting or the previous pass.
            // With friction 0.5 and normal impulse 2 the limit is 1; a total of 0.8 and a wanted
            // 0.5 clamp to 1, so only 0.2 is applied.
            const float maxFriction = friction * vcp->normalImpulse;
            const float newImpulse = b2Clamp(vcp->tangentImpulse + lambda, -maxFriction, maxFriction);
            lambda = newImpulse - vcp->tangentImpulse;
            vcp->tangentImpulse = newImpulse;

            const b2Vec2 P = lambda * tangent;
            // Equal and opposite impulses: A takes -P and B takes +P, matching a normal that
            // points from A to B.
            vA -= mA * P;
            wA -= iA * b2Cross(vcp->rA, P);
            vB += mB * P;
            wB += iB * b2Cross(vcp->rB, P);
        }

        // The count is the velocity constraint's own, which may have been cut to 1 for nearly
        // redundant points. The other branch reads two points without checking, so contacts given
        // to this solver must have at least one.
        if (pointCount == 1)
        {
            b2VelocityConstraintPoint* vcp = vc->points;
            const b2Vec2 dv = vB + b2Cross(wB, vcp->rB) - vA - b2Cross(wA, vcp->rA);
            const float vn = b2Dot(dv, normal);
            // For two unit masses hit through their centers, approaching at 4 with a bias of 2,
            // lambda is -0.5 * (-4 - 2) = 3, which turns a relative velocity of -4 into +2.
            float lambda = -vcp->normalMass * (vn - vcp->velocityBias);
            // Contacts push and do not pull, so the total stays at or above zero. A total of 2
            // with a lambda of -3 ends at 0, and only -2 is applied.
            const float newImpulse = b2Max(vcp->normalImpulse + lambda, 0.0f);
            lambda = newImpulse - vcp->normalImpulse;
            vcp->normalImpulse = newImpulse;

            const b2Vec2 P = lambda * normal;
            vA -= mA * P;
            wA -= iA * b2Cross(vcp->rA, P);
            vB += mB * P;
            wB += iB * b2Cross(vcp->rB, P);
        }
        else
        {
            // The two normal impulses as one linear complementarity problem, solved by trying
            // each of its four cases in turn.
            b2VelocityConstraintPoint* cp1 = vc->points;
            b2VelocityConstraintPoint* cp2 = vc->points + 1;
            const b2Vec2 a(cp1->normalImpulse, cp2->normalImpulse);

            const b2Vec2 dv1 = vB + b2Cross(wB, cp1->rB) - vA - b2Cross(wA, cp1->rA);
            const b2Vec2 dv2 = vB + b2Cross(wB, cp2->rB) - vA - b2Cross(wA, cp2->rA);
            float vn1 = b2Dot(dv1, normal);
            float vn2 = b2Dot(dv2, normal);
            b2Vec2 b(vn1 - cp1->velocityBias, vn2 - cp2->velocityBias);
            // Removing K * a gives the velocity error as if no impulse had been accumulated, so x
            // below is a new total and not an increment. With K rows (2, 1) and (1, 2), a = (1, 1)
            // and no velocity error left, b is (-3, -3) and x comes out as (1, 1) again.
            b -= b2Mul(vc->K, a);

            // The first of the four cases whose impulses and velocities are both admissible.
            b2Vec2 x = -b2Mul(vc->normalMass, b);
            bool solved = x.x >= 0.0f && x.y >= 0.0f;  // both points active
            if (!solved)
            {
                // Only the first.
                x.Set(-cp1->normalMass * b.x, 0.0f);
                // The velocity left at the inactive point must not be approaching. With the same K
                // and b = (-4, 1), the first case gives (3, -2) and is refused; here x.x = 0.5 * 4
                // = 2 and vn2 = 1 * 2 + 1 = 3, so this case holds.
                vn2 = vc->K.ex.y * x.x + b.y;
                solved = x.x >= 0.0f && vn2 >= 0.0f;
            }
            if (!solved)
            {
                // Only the second.
                x.Set(0.0f, -cp2->normalMass * b.y);
                vn1 = vc->K.ey.x * x.y + b.x;
                solved = x.y >= 0.0f && vn1 >= 0.0f;
            }
            if (!solved)
            {
                // Neither.
                x.SetZero();
                // With no impulse at all, b itself is the remaining velocity error, and both parts
                // must be non-negative.
                solved = b.x >= 0.0f && b.y >= 0.0f;
            }
            // When no case holds (rounding), the impulses stay as they were this iteration.
            if (solved)
            {
                // The old total is already in the velocities, so only the difference is applied
                // before the new total is stored.
                const b2Vec2 d = x - a;
                const b2Vec2 P1 = d.x * normal;
                const b2Vec2 P2 = d.y * normal;
                vA -= mA * (P1 + P2);
                wA -= iA * (b2Cross(cp1->rA, P1) + b2Cross(cp2->rA, P2));
                vB += mB * (P1 + P2);
                wB += iB * (b2Cross(cp1->rB, P1) + b2Cross(cp2->rB, P2));
                cp1->normalImpulse = x.x;
                cp2->normalImpulse = x.y;
            }
        }

        m_velocities[indexA].v = vA;
        m_velocities[indexA].w = wA;
        m_velocities[indexB].v = vB;
        m_velocities[indexB].w = wB;
    }
}

// Writes the totals back to the manifolds, where the contact's next Update matches them by point
// key and the next solver warm-starts from them. It must run after the last velocity pass and
// before the solver is destroyed.
void b2ContactSolver::StoreImpulses()
{
    for (int32_t i = 0; i < m_count; ++i)
    {
        const b2ContactVelocityConstraint* vc = m_velocityConstraints + i;
        b2Manifold* manifold = m_contacts[vc->contactIndex]->GetManifold();
        for (int32_t j = 0; j < vc->pointCount; ++j)
        {
            manifold->points[j].normalImpulse = vc->points[j].normalImpulse;
            manifold->points[j].tangentImpulse = vc->points[j].tangentImpulse;
        }
    }
}

namespace
{
// One pass of position correction; only bodies the mover admits move.
template<class MovableFn>
float SolvePositions(b2ContactPositionConstraint* constraints, int32_t count, b2Position* positions, float baumgarte, MovableFn movable)
{
    // Starts at zero, so the result is the deepest overlap or zero; an empty set of constraints
    // counts as solved.
    float minSeparation = 0.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        const b2ContactPositionConstraint* pc = constraints + i;
        const int32_t indexA = pc->indexA;
        const int32_t indexB = pc->indexB;
        const b2Vec2 localCenterA = pc->localCenterA;
        const b2Vec2 localCenterB = pc->localCenterB;
        float mA = 0.0f, iA = 0.0f, mB = 0.0f, iB = 0.0f;
        // A body that is not admitted keeps zero inverse mass and inertia and so acts as
        // immovable, though its contacts still count towards the separation.
        if (movable(indexA))
        {
            mA = pc->invMassA;
            iA = pc->invIA;
        }
        if (movable(indexB))
        {
            mB = pc->invMassB;
            iB = pc->invIB;
        }

        b2Vec2 cA = positions[indexA].c;
        float aA = positions[indexA].a;
        b2Vec2 cB = positions[indexB].c;
        float aB = positions[indexB].a;

        for (int32_t j = 0; j < pc->pointCount; ++j)
        {
            // Rebuilt for every point, because correcting the previous point has already moved
            // both bodies.
            const b2Transform xfA = BodyTransform(cA, aA, localCenterA);
            const b2Transform xfB = BodyTransform(cB, aB, localCenterB);

            b2PositionSolverManifold psm;
            psm.Initialize(pc, xfA, xfB, j);
            const b2Vec2 normal = psm.normal;
            const b2Vec2 point = psm.point;
            const float separation = psm.separation;

            const b2Vec2 rA = point - cA;
            const b2Vec2 rB = point - cB;
            minSeparation = b2Min(minSeparation, separation);

            const float C = b2PositionCorrection(baumgarte, separation);
            const float rnA = b2Cross(rA, normal);
            const float rnB = b2Cross(rB, normal);
            const float K = mA + mB + iA * rnA * rnA + iB * rnB * rnB;
            // A negative C gives a positive impulse, which moves B along the normal and A against
            // it. If neither body can move, K is zero and nothing is applied.
            const float impulse = K > 0.0f ? -C / K : 0.0f;
            const b2Vec2 P = impulse * normal;

            // Acts directly on positions and angles and leaves velocities alone, so pushing bodies
            // apart adds no speed to them.
            cA -= mA * P;
            aA -= iA * b2Cross(rA, P);
            cB += mB * P;
            aB += iB * b2Cross(rB, P);
        }

        positions[indexA].c = cA;
        positions[indexA].a = aA;
        positions[indexB].c = cB;
        positions[indexB].a = aB;
    }
    return minSeparation;
}
}

// One pass with every body movable in proportion to its inverse mass. True means the overlap is
// small enough for the caller to stop iterating. The smallest separation was gathered before each
// point's own correction, so the answer lags slightly behind the positions.
bool b2ContactSolver::SolvePositionConstraints()
{
    const float minSeparation = SolvePositions(m_positionConstraints, m_count, m_positions, b2_baumgarte, [](int32_t) { return true; });
    // Penetration up to three slops is accepted, as the correction stops at one.
    return minSeparation >= -3.0f * b2_linearSlop;
}

// The time-of-impact variant moves only the two bodies at the given island indices, so the others
// stay where they are while the pair is separated.
bool b2ContactSolver::SolveTOIPositionConstraints(int32_t toiIndexA, int32_t toiIndexB)
{
    const float minSeparation = SolvePositions(m_positionConstraints, m_count, m_positions, b2_toiBaumgarte,
                                               [=](int32_t index) { return index == toiIndexA || index == toiIndexB; });
    // Stricter than the regular pass: with a slop of 0.005 the limit is -0.0075 and not -0.015, so
    // a separation of -0.01 passes there and fails here.
    return minSeparation >= -1.5f * b2_linearSlop;
}
}

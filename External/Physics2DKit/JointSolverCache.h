#pragma once
// The first thing every two-body joint's preparation does: copy each body's island index, local
// centre of mass, inverse mass and inverse inertia into the joint's solver cache fields.
#include "External/Physics2DKit/Body.h"

namespace Physics2DKit
{
template <class Kind>
void b2CacheSolverBodies(Kind& joint)
{
    joint.m_indexA = joint.m_bodyA->m_islandIndex;
    joint.m_indexB = joint.m_bodyB->m_islandIndex;
    joint.m_localCenterA = joint.m_bodyA->m_sweep.localCenter;
    joint.m_localCenterB = joint.m_bodyB->m_sweep.localCenter;
    joint.m_invMassA = joint.m_bodyA->m_invMass;
    joint.m_invMassB = joint.m_bodyB->m_invMass;
    joint.m_invIA = joint.m_bodyA->m_invI;
    joint.m_invIB = joint.m_bodyB->m_invI;
}
}

#pragma once
// What every two-body joint's solver rows do first and last: copy each body's island index, local
// centre of mass, inverse mass and inverse inertia into the joint's cache fields; read both
// bodies' positions or velocities from the island's arrays and write them back.
#include "External/Physics2DKit/Body.h"
#include "External/Physics2DKit/TimeStep.h"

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

struct b2PairPositions
{
    b2Vec2 cA;
    float aA;
    b2Vec2 cB;
    float aB;
};

struct b2PairVelocities
{
    b2Vec2 vA;
    float wA;
    b2Vec2 vB;
    float wB;
};

template <class Kind>
b2PairPositions b2LoadPositions(const Kind& joint, const b2SolverData& data)
{
    const b2Position& a = data.positions[joint.m_indexA];
    const b2Position& b = data.positions[joint.m_indexB];
    return {a.c, a.a, b.c, b.a};
}

// A is written before B.
template <class Kind>
void b2StorePositions(const Kind& joint, const b2SolverData& data, const b2PairPositions& p)
{
    data.positions[joint.m_indexA] = {p.cA, p.aA};
    data.positions[joint.m_indexB] = {p.cB, p.aB};
}

template <class Kind>
b2PairVelocities b2LoadVelocities(const Kind& joint, const b2SolverData& data)
{
    const b2Velocity& a = data.velocities[joint.m_indexA];
    const b2Velocity& b = data.velocities[joint.m_indexB];
    return {a.v, a.w, b.v, b.w};
}

// A is written before B.
template <class Kind>
void b2StoreVelocities(const Kind& joint, const b2SolverData& data, const b2PairVelocities& v)
{
    data.velocities[joint.m_indexA] = {v.vA, v.wA};
    data.velocities[joint.m_indexB] = {v.vB, v.wB};
}
}

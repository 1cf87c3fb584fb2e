#pragma once
// The records one world step hands to the island, contact and joint solvers.
#include "External/Physics2DKit/Math.h"

namespace Physics2DKit
{
// Timings of the last step, in milliseconds.
struct b2Profile
{
    float step;
    float collide;
    float solve;
    float solveInit;
    float solveVelocity;
    float solvePosition;
    float broadphase;
    float solveTOI;
};

struct b2TimeStep
{
    float dt;       // seconds
    float inv_dt;   // 1/dt, or 0 for a step that is not positive
    float dtRatio;  // this step over the previous one: scales the warm-starting impulses
    int32_t velocityIterations;
    int32_t positionIterations;
    bool warmStarting;
};

// A body's centre of mass and angle in the island's arrays.
struct b2Position
{
    b2Vec2 c;
    float a;
};

struct b2Velocity
{
    b2Vec2 v;
    float w;
};

// What the joint solvers read and write; a body's slot in both arrays is its island index.
struct b2SolverData
{
    b2TimeStep step;
    b2Position* positions;
    b2Velocity* velocities;
};
}

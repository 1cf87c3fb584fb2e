#pragma once
// Which pairs of shapes may touch at all: both colliders enabled, at least one dynamic body (or a
// kinematic body asking for full contacts, or a trigger), layers that collide, and no ignored
// pair. The world asks when the broad phase finds a pair and after a refilter.
#include "External/Physics2DKit/WorldCallbacks.h"

class ContactFilter2D : public Physics2DKit::b2ContactFilter
{
public:
    bool ShouldCollide(Physics2DKit::b2Fixture* fixtureA, Physics2DKit::b2Fixture* fixtureB) override;
};

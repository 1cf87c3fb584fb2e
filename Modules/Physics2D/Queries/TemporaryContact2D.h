#pragma once
// A contact that never enters the world: made for one pair of shape children in a private
// allocator, evaluated once, and destroyed without waking either body.
#include "External/Physics2DKit/BlockAllocator.h"
#include "External/Physics2DKit/Collision.h"

namespace Physics2DKit
{
class b2Fixture;
}

namespace physics2dqueries
{
struct ContactManifold2D
{
    Physics2DKit::b2WorldManifold world;
    int32_t pointCount = 0;
    // Whether the contact's first fixture was the second one asked for (the normal then runs the
    // other way).
    bool swapped = false;
};

// False when the shape pair has no contact or the manifold has no points. xfA and xfB are the
// poses of fixtures a and b; the world manifold's normal runs from a toward b.
bool EvaluateTemporaryContact(Physics2DKit::b2BlockAllocator& allocator, Physics2DKit::b2Fixture& a, int32_t childA, const Physics2DKit::b2Transform& xfA,
                              Physics2DKit::b2Fixture& b, int32_t childB, const Physics2DKit::b2Transform& xfB, ContactManifold2D& out);
} // namespace physics2dqueries

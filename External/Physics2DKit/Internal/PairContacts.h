/*
 * Generates twelve contact classes from one macro, so they differ only in name and in the bodies
 * written for them elsewhere. Each has a static Create and Destroy pair working with the block
 * allocator, a constructor that only forwards to b2Contact, and an Evaluate override that takes a
 * manifold and both transforms.
 */
#pragma once
// The contact class of every pair of shape kinds that can touch: each only evaluates its
// manifold. Fixture A holds the kind named first.
#include "External/Physics2DKit/Contact.h"

namespace Physics2DKit
{
// The body adds no data members, so contact state stays in b2Contact. Lines are spliced before
// comments are stripped, so a line comment inside the body would swallow everything after it.
#define PHYSICS2D_PAIR_CONTACT(Name)                                                                                       \
    class Name : public b2Contact                                                                                        \
    {                                                                                                                    \
    public:                                                                                                              \
        static b2Contact* Create(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB, b2BlockAllocator* allocator); \
        static void Destroy(b2Contact* contact, b2BlockAllocator* allocator);                                            \
        Name(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB)                                   \
            : b2Contact(fixtureA, indexA, fixtureB, indexB)                                                              \
        {                                                                                                                \
        }                                                                                                                \
        void Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) override;                    \
    };

// The macro ends with the class's semicolon, so none follows here. It only declares Create,
// Destroy and Evaluate; a new pair also needs their definitions.
PHYSICS2D_PAIR_CONTACT(b2CircleContact)
PHYSICS2D_PAIR_CONTACT(b2EdgeAndCircleContact)
PHYSICS2D_PAIR_CONTACT(b2EdgeAndPolygonContact)
PHYSICS2D_PAIR_CONTACT(b2EdgeAndCapsuleContact)
PHYSICS2D_PAIR_CONTACT(b2PolygonAndCircleContact)
PHYSICS2D_PAIR_CONTACT(b2PolygonContact)
PHYSICS2D_PAIR_CONTACT(b2PolygonAndCapsuleContact)
PHYSICS2D_PAIR_CONTACT(b2ChainAndCircleContact)
PHYSICS2D_PAIR_CONTACT(b2ChainAndPolygonContact)
PHYSICS2D_PAIR_CONTACT(b2ChainAndCapsuleContact)
PHYSICS2D_PAIR_CONTACT(b2CapsuleAndCircleContact)
PHYSICS2D_PAIR_CONTACT(b2CapsuleContact)
#undef PHYSICS2D_PAIR_CONTACT
}

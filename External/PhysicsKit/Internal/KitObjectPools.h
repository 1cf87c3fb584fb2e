#pragma once
// The physics object's slots for the library objects of its actors and shapes.
#include <algorithm>
#include <btBulletDynamicsCommon.h>
#include "External/PhysicsKit/Internal/PoolChain.h"

namespace pk
{
// Slots are whole multiples of 16 bytes, the alignment the library's objects ask for.
constexpr int PoolSlotSize(size_t size) { return int((size + 15) / 16 * 16); }

struct KitObjectPools
{
    // Pools start at 256 slots each and double.
    static const int kSlotsBefore = 128;

    static constexpr int kBodySlot = PoolSlotSize(sizeof(btRigidBody));
    // Boxes, spheres and capsules: the shapes whose size does not depend on their data.
    static constexpr int kPrimitiveShapeSlot = PoolSlotSize(std::max({sizeof(btBoxShape), sizeof(btSphereShape), sizeof(btCapsuleShapeX)}));

    ObjectPool bodies{kBodySlot, kSlotsBefore};
    ObjectPool primitiveShapes{kPrimitiveShapeSlot, kSlotsBefore};
};
} // namespace pk

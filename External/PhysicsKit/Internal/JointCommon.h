#pragma once
// What the kit's joint kinds share between their files.
#include "External/PhysicsKit/KitMath.h"

namespace pk
{
class RigidActor;
// False (reported under the call's name) when the pair cannot be joined.
bool CanJoin(RigidActor* actor0, const Transform& pose0, RigidActor* actor1, const Transform& pose1, const char* call);
} // namespace pk

#pragma once
// Colliders described as primitives for other modules, and the colliders of a hierarchy; behind
// the module interface.
#include "Runtime/Core/Modules/PhysicsModuleInterface.h"

bool DescribeColliderShape(Object* collider, ColliderShapeDescription& out);
void CollectCollidersInChildren(GameObject& go, bool includeInactive, bool includeDisabled, dynamic_array<Object*, 16>& out);

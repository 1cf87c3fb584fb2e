#pragma once
// The managed object that scripts receive with "OnControllerColliderHit".
#include <cstdint>

class CharacterController;
struct ControllerHitRecord;

// A new ControllerColliderHit filled from the record, or null when no scripting domain holds the
// physics assembly. References are stored through the runtime's write barrier.
void* CreateControllerHitObject(CharacterController& controller, const ControllerHitRecord& record);
// How many hit objects were made since start-up: moves whose game object receives no hits make
// none.
uint64_t GetCreatedControllerHitObjectCount();

#pragma once
// The fixed value sequences of the components a network view observes. Each packs its values
// through the packer (the same sequence writes and reads, the packer knows the direction) and
// answers the packer's changed flag: whether the update is worth sending.
#include <cstddef>
#include <cstdint>

class Component;
class Object;
class StatePacker;
class Transform;

// Local position, rotation and scale; for writing.
bool SerializeTransformState(Transform& transform, StatePacker& packer);
// Whether every local position, rotation and scale value lies within its tolerance of the packed
// reference state of 40 bytes (the sequence SerializeTransformState records): a delta update
// would then carry no change and record the reference again. False for any other reference.
bool TransformStateWithinTolerance(Transform& transform, const uint8_t* reference, size_t size);
// The same sequence read into locals, then set on the transform together; for reading.
void DeserializeTransformState(Transform& transform, StatePacker& packer);
// Position, rotation, velocity, angular velocity through the physics module; both directions.
bool SerializeRigidbodyState(Object& rigidbody, StatePacker& packer);
// For each state of a legacy Animation: enabled, weight, time. False at once without the
// animation state interface.
bool SerializeAnimationState(Component& animation, StatePacker& packer);

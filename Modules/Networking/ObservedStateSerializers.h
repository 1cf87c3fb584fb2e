#pragma once
// The fixed value sequences of the components a network view observes. Each packs its values
// through the packer (the same sequence writes and reads, the packer knows the direction) and
// answers the packer's changed flag: whether the update is worth sending.
class Component;
class Object;
class StatePacker;
class Transform;

// Local position, rotation and scale; for writing.
bool SerializeTransformState(Transform& transform, StatePacker& packer);
// The same sequence read into locals, then set on the transform together; for reading.
void DeserializeTransformState(Transform& transform, StatePacker& packer);
// Position, rotation, velocity, angular velocity through the physics module; both directions.
bool SerializeRigidbodyState(Object& rigidbody, StatePacker& packer);
// For each state of a legacy Animation: enabled, weight, time. False at once without the
// animation state interface.
bool SerializeAnimationState(Component& animation, StatePacker& packer);

#pragma once
// How transform changes reach the physics scene: the change systems the colliders watch, the
// per-GameObject count of physics components that keeps a transform watched, and the push of
// pending changes into the kit. The systems exist while the scene exists.
// Threads: main thread only.
#include <cstdint>
class Component;
class Transform;

void RegisterPhysicsTransformSystems();
void UnregisterPhysicsTransformSystems();
// -1 while the scene does not exist.
int PhysicsColliderScaleSystem();
int PhysicsColliderPoseSystem();
int PhysicsColliderHierarchySystem();

// The first physics component of a GameObject makes its transform watched, the last one leaving
// makes it unwatched.
void UpdateGameObjectRegistration(Component& component, bool add);
int GetGameObjectRegistrationCount(const Component& component);

// Calls the function with each transform changed for any system in the mask (clearing those bits)
// and the systems it changed for.
void ForEachChangedTransform(uint64_t systemMask, void (*function)(Transform& transform, uint64_t changedSystems));

// Rebuilds the geometry of colliders whose transform was rescaled and moves those whose
// transform moved.
void SyncColliderTransforms();
// The change systems through which transforms reach the kit (collider pose and scale, body pose).
uint64_t PhysicsChangeSystemsMask();
// Forgets what the write-back of a step changed, so that it is not pushed back into the kit.
void ClearPhysicsTransformChanges();

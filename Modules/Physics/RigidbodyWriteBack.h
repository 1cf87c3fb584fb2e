#pragma once
// Bodies between the scene and their transforms: the change systems that tell a body its
// transform moved, the per-depth lists that write parents before children after a step, and the
// write-back itself.
// Threads: main thread only.
class Rigidbody;

void RegisterRigidbodyTransformSystems();
void UnregisterRigidbodyTransformSystems();
int PhysicsRigidbodyPoseSystem();
int PhysicsRigidbodyAnimationSystem();

void SetRigidbodyTransformInterest(Rigidbody& body, bool interested);
// Depths above 62 are logged and share the last list.
void SetRigidbodyDepth(Rigidbody& body, int depth);
void UnlinkRigidbodyDepth(Rigidbody& body);

// Bodies whose transform moved since the last push follow it.
void SyncRigidbodyTransforms();
// After a step: every awake body's pose goes to its transform, shallowest first.
void WriteBackRigidbodies();

#pragma once
// Smoothing of bodies between fixed steps. Bodies that interpolate or extrapolate keep a node in
// one list; each step records the poses they had before it (on job threads, while the scene
// simulates), the frame moves their transforms between or past the simulated poses for
// rendering, and before the next fixed steps the transforms are put back on the simulated poses.
// Threads: the list and the transforms belong to the main thread; the recording job writes only
// its own range of nodes and reads poses that the kit keeps fixed during the step.
#include <cstdint>
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"

class Rigidbody;
class Transform;
struct JobFence;

struct InterpolationNode
{
    Vector3f previousPosition;
    Quaternionf previousRotation;
    Rigidbody* body = nullptr;
    // The body's transform, found once: a game object keeps its transform for its whole life.
    Transform* transform = nullptr;
    // Set when the node is new or its body was teleported: no previous pose may be used.
    int32_t reset = 1;
};

InterpolationNode* AddInterpolationNode(Rigidbody& body);
void RemoveInterpolationNode(InterpolationNode* node);
uint32_t GetInterpolationNodeCount();

// Scheduled after the step started: records each node's pose before the step, in ranges of at
// least 256 nodes. The caller syncs the fence before fetching the step's results.
void ScheduleRecordPreviousPoses(JobFence& fence);

// Puts every awake body's transform back on its simulated pose.
void ResetInterpolatedPoses();
// Moves each body's transform to its smoothed pose for the time since the last step; parents
// before children.
void InterpolateBodies(double currentTime, double lastStepTime, float lastStepLength);
// What InterpolateBodies places one body at, t in [0, 1] of the last step, elapsed seconds since
// it; false when the body stays where it is.
bool InterpolatedPose(const InterpolationNode& node, float t, float elapsed, Vector3f& position, Quaternionf& rotation);

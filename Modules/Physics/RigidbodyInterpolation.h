#pragma once
// Smoothing of bodies between fixed steps. Bodies that interpolate or extrapolate keep a record in
// one list; each step records the poses they had before it (on job threads, while the scene
// simulates), the frame moves their transforms between or past the simulated poses for
// rendering, and before the next fixed steps the transforms are put back on the simulated poses.
// The records are stored as parallel arrays, one entry per body in list order, so that the
// frame's pass reads them as contiguous runs.
// Threads: the list and the transforms belong to the main thread; the recording job writes only
// its own range of records and reads poses that the kit keeps fixed during the step.
#include <cstdint>
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"

class Rigidbody;
struct JobFence;

// A body's place in the list; the index of a record changes when another one leaves (the last
// record takes the freed place and its body is told).
const uint32_t kNoInterpolationRecord = ~0u;

// What a record holds for one body.
struct InterpolationNode
{
    Vector3f previousPosition;
    Quaternionf previousRotation;
    Rigidbody* body = nullptr;
    // Set when the record is new or its body was teleported: no previous pose may be used.
    int32_t reset = 1;
};

uint32_t AddInterpolationRecord(Rigidbody& body);
void RemoveInterpolationRecord(uint32_t index);
// The body was teleported: its recorded pose is stale until the next step records one.
void ResetInterpolationRecord(uint32_t index);
InterpolationNode GetInterpolationRecord(uint32_t index);
uint32_t GetInterpolationNodeCount();

// Scheduled after the step started: records each body's pose before the step, in ranges of at
// least 256 records. The caller syncs the fence before fetching the step's results.
void ScheduleRecordPreviousPoses(JobFence& fence);

// After a step: copies each body's simulated pose and sleep state, which the frame's passes then
// read while nothing changed them.
void RecordSimulatedPoses();
// A body's smoothing mode changed: the copy no longer holds.
void ForgetSimulatedPoses();

// Puts every awake body's transform back on its simulated pose.
void ResetInterpolatedPoses();
// Moves each body's transform to its smoothed pose for the time since the last step; parents
// before children.
void InterpolateBodies(double currentTime, double lastStepTime, float lastStepLength);

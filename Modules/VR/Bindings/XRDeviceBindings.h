#pragma once
// The script calls of XRSettings (beyond the device choice), XRDevice, XRStats, InputTracking and
// Boundary, and the test-mock calls, which do nothing in this player.
#include <cstdint>
#include "Modules/VR/TovanVRDeviceRecords.h"
#include "Runtime/Core/Containers/DynamicArray.h"

struct InternalCallEntry;

void RegisterXRDeviceBindings();
void RegisterVRTestMockBindings();
const InternalCallEntry* GetXRDeviceBindings();
const InternalCallEntry* GetVRTestMockBindings();

// The node states scripts read: refilled from the device at most once per frame.
const dynamic_array<TovanVRTrackedObjectInfo>& GetCachedVRNodeStates();
void ForgetCachedVRNodeStates();

// The managed XRNodeState, field by field (96 bytes).
struct XRNodeStateRecord
{
    int32_t nodeType;
    int32_t availableFields;
    float position[3];
    float rotation[4];
    float velocity[3];
    float angularVelocity[3];
    float acceleration[3];
    float angularAcceleration[3];
    int32_t tracked;
    uint64_t uniqueID;
};
static_assert(sizeof(XRNodeStateRecord) == 96, "the managed XRNodeState is 96 bytes");
XRNodeStateRecord ToXRNodeState(const TovanVRTrackedObjectInfo& node);

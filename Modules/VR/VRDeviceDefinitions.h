#pragma once
// The process-wide list of device definitions that providers registered through the VR
// interface, and that interface itself. A definition is kept only when the build's enabled VR
// devices name it (ignoring ASCII case); a later registration of the same name replaces the
// earlier one. Each definition has storage of its own that never moves: a device keeps pointing
// at the definition it was made from even when a replacement arrives (the replacement is used
// from the next device creation on), and a replaced definition is freed once no device uses it.
//
// Threads: main thread (plug-in loading and the device manager).
#include <cstddef>
#include "Modules/VR/TovanVRDeviceRecords.h"
#include "Runtime/Core/Containers/String.h"

// The VR interface record the registry hands to providers.
TovanVRInterface& GetVRInterface();
// Makes the interface known under its identifier in the plug-in interface registry.
void RegisterVRInterface();

void RegisterVRDevice(const TovanVRDeviceDefinition& definition);
// The stored definition whose name equals the given one ignoring ASCII case, or null.
TovanVRDeviceDefinition* FindVRDeviceDefinition(const core::string& name);
size_t GetVRDeviceDefinitionCount();
const TovanVRDeviceDefinition* GetVRDeviceDefinitionAt(size_t index);
// Frees every definition (process end; tests between cases). No device may exist.
void ClearVRDeviceDefinitions();

// Whether two names are equal ignoring ASCII letter case; a name field holds at most 64 bytes.
bool VRDeviceNamesMatch(const char* a, size_t aLength, const char* b, size_t bLength);
// The text of a 64-byte name field, which needs no terminator when full.
core::string VRDefinitionName(const TovanVRDeviceDefinition& definition);

// The provider statistics: false and 0 when the block is null or the value is not valid.
bool TryGetGPUTimeLastFrame(const VRDeviceStatistics* stats, float& out);
bool TryGetDroppedFrameCount(const VRDeviceStatistics* stats, int32_t& out);
bool TryGetFramePresentCount(const VRDeviceStatistics* stats, int32_t& out);

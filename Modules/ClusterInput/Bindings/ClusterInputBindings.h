#pragma once
// The ClusterInput script class's internal calls. Each answers its neutral value, without
// converting its arguments, while the cluster input manager or the cluster renderer's interface
// is missing; the setters store only into inputs of kind Custom. The calls below take engine
// strings so that the script calls are thin conversions around them.
// Threads: main thread only.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"

struct InternalCallEntry;

namespace clusterinputcalls
{
// Both the manager and the cluster renderer's interface exist.
bool CanServe();
float GetAxis(const core::string& name);
bool GetButton(const core::string& name);
Vector3f GetTrackerPosition(const core::string& name);
Quaternionf GetTrackerRotation(const core::string& name);
void SetAxis(const core::string& name, float value);
void SetButton(const core::string& name, bool value);
void SetTrackerPosition(const core::string& name, const Vector3f& value);
void SetTrackerRotation(const core::string& name, const Quaternionf& value);
bool AddInput(const core::string& name, const core::string& deviceName, const core::string& serverUrl, int32_t index, int32_t type);
bool EditInput(const core::string& name, const core::string& deviceName, const core::string& serverUrl, int32_t index, int32_t type);
bool CheckConnectionToServer(const core::string& name);
}

// The eleven calls in registration order, ending with a null entry.
const InternalCallEntry* GetClusterInputCallBlock();
void RegisterClusterInputBindings();

/*
 * Answers each sensor query with a constant and ignores each setter, so nothing a caller sets can
 * be read back.
 */
#include "Runtime/Input/PlatformSensors.h"

namespace PlatformSensors
{
int32_t GetDeviceOrientation() { return 0; }
int32_t GetAccelerationEventCount() { return 0; }
void GetAccelerationEvent(int32_t, AccelerationEvent*) {}
bool IsTouchSupported() { return false; }
bool GetCompensateSensors() { return false; }
void SetCompensateSensors(bool) {}
bool IsGyroAvailable() { return false; }
int32_t GetMainGyroIndex() { return 0; }
bool GetBackButtonLeavesApp() { return false; }
void SetBackButtonLeavesApp(bool) {}
bool IsVibrationSupported() { return false; }

int32_t GetLocationStatus() { return 0; }
LocationRecord GetLastLocation() { return LocationRecord(); }
// True although the status stays 0 and the last location is all zeros: this answer does not mean
// that a location will arrive.
bool IsLocationEnabledByUser() { return true; }
void StartLocationService(float, float) {}
void StopLocationService() {}

bool IsCompassEnabled() { return false; }
void SetCompassEnabled(bool) {}
// Returns a reference to a function-local static, so it stays valid after the call and every
// caller shares one object.
const CompassReading& GetCompassReading()
{
    static const CompassReading s_Reading;
    return s_Reading;
}

bool IsGyroEnabled(int32_t) { return false; }
void SetGyroEnabled(int32_t, bool) {}
float GetGyroUpdateInterval(int32_t) { return 0.0f; }
void SetGyroUpdateInterval(int32_t, float) {}
Vector3f GetGyroRotationRate(int32_t) { return Vector3f(0, 0, 0); }
Vector3f GetGyroRotationRateUnbiased(int32_t) { return Vector3f(0, 0, 0); }
Vector3f GetGyroGravity(int32_t) { return Vector3f(0, 0, 0); }
Vector3f GetGyroUserAcceleration(int32_t) { return Vector3f(0, 0, 0); }
// The 1 is w; four zeros would not be a rotation.
Quaternionf GetGyroAttitude(int32_t) { return Quaternionf(0, 0, 0, 1); }
}

#pragma once
// The mobile-device input that scripts can ask for (orientation, acceleration, location, compass,
// gyroscope, back button). A desktop has none of this hardware: every answer is fixed and every
// setter does nothing.
#include <cstdint>
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"

struct CompassReading
{
    float magneticHeading = 0.0f;
    float trueHeading = 0.0f;
    float headingAccuracy = 0.0f;
    Vector3f rawVector;
    double timestamp = 0.0;
};

struct LocationRecord
{
    double timestamp = 0.0;
    float latitude = 0.0f;
    float longitude = 0.0f;
    float altitude = 0.0f;
    float horizontalAccuracy = 0.0f;
    float verticalAccuracy = 0.0f;
};

struct AccelerationEvent
{
    Vector3f acceleration;
    float deltaTime = 0.0f;
};

namespace PlatformSensors
{
int32_t GetDeviceOrientation();
int32_t GetAccelerationEventCount();
// Leaves the event untouched: there are none.
void GetAccelerationEvent(int32_t index, AccelerationEvent* event);
bool IsTouchSupported();
bool GetCompensateSensors();
void SetCompensateSensors(bool compensate);
bool IsGyroAvailable();
int32_t GetMainGyroIndex();
bool GetBackButtonLeavesApp();
void SetBackButtonLeavesApp(bool leaves);
// The capability only the analytics device report asks for.
bool IsVibrationSupported();

// 0: stopped.
int32_t GetLocationStatus();
LocationRecord GetLastLocation();
bool IsLocationEnabledByUser();
void StartLocationService(float desiredAccuracy, float updateDistance);
void StopLocationService();

bool IsCompassEnabled();
void SetCompassEnabled(bool enabled);
// All zeros, made once.
const CompassReading& GetCompassReading();

bool IsGyroEnabled(int32_t gyro);
void SetGyroEnabled(int32_t gyro, bool enabled);
float GetGyroUpdateInterval(int32_t gyro);
void SetGyroUpdateInterval(int32_t gyro, float interval);
Vector3f GetGyroRotationRate(int32_t gyro);
Vector3f GetGyroRotationRateUnbiased(int32_t gyro);
Vector3f GetGyroGravity(int32_t gyro);
Vector3f GetGyroUserAcceleration(int32_t gyro);
// The identity rotation.
Quaternionf GetGyroAttitude(int32_t gyro);
}

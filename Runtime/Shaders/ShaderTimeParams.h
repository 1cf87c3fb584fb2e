#pragma once
// The built-in time parameters every shader can read (_Time, _SinTime, _CosTime, _PiTime,
// tovan_DeltaTime), written into the built-in value block of the calling thread's device.
//
// The device and the clocks live above this layer; each reaches it through a hook that its
// owner installs at start: the device layer answers the calling thread's block of built-in
// values, the time manager answers its clocks.
#include <cstdint>

struct Vector4f;

// Indices of the time parameters among the built-in vector parameters.
enum BuiltinTimeVectorParam : int32_t
{
    kShaderVecTime = 73,
    kShaderVecSinTime = 74,
    kShaderVecCosTime = 75,
    kShaderVecPiTime = 76,
    kShaderVecDeltaTime = 77,
};

// What the time parameters need of a device's built-in values.
class BuiltinShaderValueWriter
{
public:
    virtual void SetBuiltinVector(int32_t index, const Vector4f& value) = 0;
    // Tells the device that built-in values changed since it last uploaded them.
    virtual void MarkBuiltinValuesChanged() = 0;

protected:
    ~BuiltinShaderValueWriter() = default;
};

// The calling thread's device's values, or null when the thread has no device.
typedef BuiltinShaderValueWriter* (*CurrentBuiltinValuesQuery)();
void SetCurrentBuiltinValuesQuery(CurrentBuiltinValuesQuery query);

struct ShaderTimeValues
{
    double timeSinceLevelLoad = 0.0;
    float deltaTime = 0.0f;
    float smoothDeltaTime = 0.0f;
};
// Fills the clocks' values; without a query every value is 0.
typedef void (*ShaderTimeQuery)(ShaderTimeValues& values);
void SetShaderTimeQuery(ShaderTimeQuery query);

// Writes the time parameters for `time` (seconds); a negative or NaN time takes the time since
// the current level was loaded. Nothing is written when the thread has no device.
void SetTimeShaderParams(float time);

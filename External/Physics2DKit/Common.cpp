/*
 * Holds the solver's tuning values as mutable globals, together with the library's allocation and
 * logging hooks. b2ResetTuningGlobals overwrites the whole set from one settings object, so a
 * reset affects all code that reads them; until then the start values below apply.
 */
#include "External/Physics2DKit/Common.h"

#include <cstdarg>
#include <cstdio>

#include "Runtime/Memory/MemoryMacros.h"

namespace Physics2DKit
{
float b2_polygonRadius = 0.01f;
float b2_velocityThreshold = 1.0f;
float b2_maxLinearCorrection = 0.2f;
// Angles are held in radians: this is 8 degrees.
float b2_maxAngularCorrection = 0.13962635f;
float b2_maxTranslation = 100.0f;
// The squares start as those of the start values, so that a world stepped before the settings
// first reset moves its bodies.
float b2_maxTranslationSquared = 10000.0f;
float b2_maxRotation = 157.07964f;
float b2_maxRotationSquared = 24674.012f;
float b2_baumgarte = 0.2f;
float b2_toiBaumgarte = 0.75f;
float b2_timeToSleep = 0.5f;
float b2_linearSleepTolerance = 0.01f;
float b2_angularSleepTolerance = 0.03490659f;

namespace
{
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kMinContactOffset = 0.0001f;
constexpr float kMaxContactOffset = 1.0f;
// The source line every engine allocation reports, with an empty file name.
constexpr int kAllocationLine = 32;
}

// Settings give angles in degrees, converted here. The squares are derived from the freshly set
// limits, so a limit changed elsewhere would need its square updated too.
void b2ResetTuningGlobals(b2TuningSettings& settings)
{
    float offset = settings.defaultContactOffset;
    offset = offset < kMinContactOffset ? kMinContactOffset : (offset > kMaxContactOffset ? kMaxContactOffset : offset);
    // The clamped offset is written back, so the caller's settings agree with b2_polygonRadius: 5
    // becomes 1 in both.
    settings.defaultContactOffset = offset;
    b2_polygonRadius = offset;
    b2_velocityThreshold = settings.velocityThreshold;
    b2_maxLinearCorrection = settings.maxLinearCorrection;
    b2_maxAngularCorrection = settings.maxAngularCorrection * kDegreesToRadians;
    b2_maxTranslation = settings.maxTranslationSpeed;
    b2_maxTranslationSquared = b2_maxTranslation * b2_maxTranslation;
    b2_maxRotation = settings.maxRotationSpeed * kDegreesToRadians;
    b2_maxRotationSquared = b2_maxRotation * b2_maxRotation;
    b2_baumgarte = settings.baumgarteScale;
    b2_toiBaumgarte = settings.baumgarteTimeOfImpactScale;
    b2_timeToSleep = settings.timeToSleep;
    b2_linearSleepTolerance = settings.linearSleepTolerance;
    b2_angularSleepTolerance = settings.angularSleepTolerance * kDegreesToRadians;
}

// size must not be negative, since the cast to size_t would turn it into a huge request. b2Free
// passes the same kMemPhysics2D label.
void* b2Alloc(int32_t size)
{
    return AllocateMemory(size_t(size), 16, kMemPhysics2D, kAllocateOptionNone, "", kAllocationLine);
}

void b2Free(void* memory)
{
    FreeMemory(memory, kMemPhysics2D);
}

// Prints to standard output and adds no line break; the arguments must match the format as for
// printf.
void b2Log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
}
}

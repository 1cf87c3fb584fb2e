#pragma once
// The 2D physics engine's compile-time constants, its run-time tuning values, and the entry
// points through which it takes memory and writes diagnostic text.
//
// The engine lives in namespace Physics2DKit so that its b2-prefixed names never meet those of
// another library linked into the same executable.
#include <cstdint>

namespace Physics2DKit
{
// Floating-point limits: the single-precision machine epsilon and the largest finite value.
constexpr float b2_maxFloat = 3.4028235e+38f;
constexpr float b2_epsilon = 1.1920929e-07f;
constexpr float b2_pi = 3.1415927f;

// Collision and constraint tolerance (length) and its angular twin.
constexpr float b2_linearSlop = 0.005f;
constexpr float b2_angularSlop = 0.034906585f;
// Margin on every side of a proxy's box in the tree, and the factor on its predicted displacement.
constexpr float b2_aabbExtension = 0.1f;
constexpr float b2_aabbMultiplier = 2.0f;
constexpr int32_t b2_maxPolygonVertices = 8;
constexpr int32_t b2_maxManifoldPoints = 2;

// The run-time tuning values. The 2D physics settings write all of them through
// b2ResetTuningGlobals, on reset and on every change; the engine reads them at its next step.
// Plain values without locks: only the stepping thread reads them.
extern float b2_polygonRadius;          // skin of polygons, edges and chains (the contact offset)
extern float b2_velocityThreshold;      // relative speed below which collisions are inelastic
extern float b2_maxLinearCorrection;    // largest position correction of one step
extern float b2_maxAngularCorrection;   // largest angular correction of one step (radians)
extern float b2_maxTranslation;         // largest distance a body moves in one step
extern float b2_maxTranslationSquared;
extern float b2_maxRotation;            // largest angle a body turns in one step (radians)
extern float b2_maxRotationSquared;
extern float b2_baumgarte;              // fraction of overlap resolved per step
extern float b2_toiBaumgarte;           // the same in the time-of-impact pass
extern float b2_timeToSleep;            // seconds of rest before a body sleeps
extern float b2_linearSleepTolerance;
extern float b2_angularSleepTolerance;  // radians per second

// The settings' tuning fields, angles in degrees as the settings keep them. A default-constructed
// record holds the defaults, so resetting the settings passes one.
struct b2TuningSettings
{
    float defaultContactOffset = 0.01f;
    float velocityThreshold = 1.0f;
    float maxLinearCorrection = 0.2f;
    float maxAngularCorrection = 8.0f;
    float maxTranslationSpeed = 100.0f;
    float maxRotationSpeed = 360.0f;
    float baumgarteScale = 0.2f;
    float baumgarteTimeOfImpactScale = 0.75f;
    float timeToSleep = 0.5f;
    float linearSleepTolerance = 0.01f;
    float angularSleepTolerance = 2.0f;
};

// Writes every tuning global from the settings: the contact offset is clamped to [0.0001, 1]
// and the clamped value is stored back into the record; angles are turned into radians and the
// two squares recomputed.
void b2ResetTuningGlobals(b2TuningSettings& settings);

// The engine's memory, under the 2D physics memory label (alignment 16; the allocation may not
// fail). b2Free accepts null.
void* b2Alloc(int32_t size);
void b2Free(void* memory);

// Diagnostic text (the dump format): printf-style, straight to standard output, not the engine log.
void b2Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
}

#pragma once
// The small operations through which scripts read and change one particle system: one setting of
// the main settings or the initial module, or a copy of particle data in or out. They never wait
// for the update job; the script calls do that before calling them. Values are stored as given,
// except where a value would stall the system: the duration is kept in [0.1, 100000] and a
// playback speed that is not finite becomes 0.
#include <cstddef>
#include <cstdint>
#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"

class ParticleSystem;
struct Particle;
struct Vector3f;
struct Vector4f;

// A duration of 0 or less stops the playback time from advancing and turns emission rates into
// NaN, so it is brought into the loaded-data range (NaN lands on the lower bound).
void SetParticleSystemDuration(ParticleSystem& system, float seconds);
// A negative speed is kept (the step reads it as 0); NaN or infinity would poison every time step.
void SetParticleSystemSimulationSpeed(ParticleSystem& system, float speed);
// Applied from the topmost particle system of the hierarchy down to every nested system.
void SetParticleSystemPlayOnAwake(ParticleSystem& system, bool value);
// Turns the automatic seed off first, so the seed given is the one used.
void SetParticleSystemRandomSeed(ParticleSystem& system, uint32_t seed);
// The scalar of a curve (the constant in mode 0, the multiplier of curves), with the curve's
// polynomial flag recomputed; the mode is never changed. Inline: the script setter of every
// multiplier is this and nothing else.
inline void SetCurveScalar(MinMaxCurve& curve, float value)
{
    curve.SetScalar(value);
    curve.CalculateIsOptimized();
}
// Start rotation about x, y and z.
void GetStartRotation3D(ParticleSystem& system, Vector3f& out);
void SetStartRotation3D(ParticleSystem& system, const Vector3f& value);

// The number of records SetParticles takes: the size when 0 <= size <= arrayLength, else the
// whole array.
size_t ParticlesToSet(int32_t size, int32_t arrayLength);
// Copies min(live count, capacity) particles out and returns how many.
size_t CopyParticlesOut(ParticleSystem& system, Particle* records, size_t capacity);
// Custom data stream 0 or 1. In: creates the stream when absent, then copies min(live, count)
// values. Out: min(live, count) values, zeros when the stream does not exist; returns that number.
size_t CopyCustomDataIn(ParticleSystem& system, int stream, const Vector4f* values, size_t count);
size_t CopyCustomDataOut(ParticleSystem& system, int stream, Vector4f* values, size_t count);

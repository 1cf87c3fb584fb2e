#pragma once
// The time-step rules shared by the step, the sub-emitter spawning and the fast-forward plan.
#include <cstddef>

class ParticleSystem;
class ParticleSystemMainSettings;

// Writes up to `capacity` systems that `system` names as sub-emitters and returns how many.
using SubEmitterCollector = size_t (*)(ParticleSystem& system, ParticleSystem** out, size_t capacity);
// The sub-emitter module's collection; tests may put their own in.
extern SubEmitterCollector g_CollectSubEmitterSystems;

// The cycle length as the stepping reads it: never below 0.1 s, whatever a script stored.
float ReadDuration(const ParticleSystemMainSettings& settings);
// `step`, or a coarser one while more than 5 s (0.2 s steps) or 10 s (1 s steps) are left,
// never longer than the cycle.
float LongSpanStep(float span, float step, float duration);
// The longest life of a particle of `system` (whose own particles live `lifetime`) plus the
// sub-emitter chains below it; a link back into the chain being followed is dropped with a warning.
float MaxLifetimeWithSubEmitters(ParticleSystem& system, float lifetime, SubEmitterCollector collect);

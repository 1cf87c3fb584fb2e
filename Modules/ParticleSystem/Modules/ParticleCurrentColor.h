#pragma once
// The colour a particle shows now: its stored colour multiplied by the colour-over-lifetime and
// then the colour-by-speed module, each when enabled, one particle at a time. Sub-emitters that
// inherit colour and the particle lights take it.
#include <cstddef>
#include "Runtime/Math/ColorRGBA32.h"

class ParticleSystemModules;
class ParticleSystemParticles;
struct Particle;

ColorRGBA32 GetCurrentParticleColor(const ParticleSystemModules& modules, const Particle& particle);
ColorRGBA32 GetCurrentParticleColorAt(const ParticleSystemModules& modules, const ParticleSystemParticles& particles, size_t index);

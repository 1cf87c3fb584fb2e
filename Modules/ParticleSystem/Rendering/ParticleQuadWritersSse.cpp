// The quad generator's SSE build of the custom-layout vertex writers.
#define PARTICLE_QUAD_WRITERS 1
#include "Modules/ParticleSystem/Internal/ParticleQuadBuild.inc"

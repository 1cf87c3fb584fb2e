// The quad generator's AVX2 build of the custom-layout vertex writers.
#define PARTICLE_QUAD_BUILD_AVX2 1
#define PARTICLE_QUAD_WRITERS 1
#include "Modules/ParticleSystem/Internal/ParticleQuadBuild.inc"

// The quad generator's AVX2 build of its plain-path instances.
#define PARTICLE_QUAD_BUILD_AVX2 1
#define PARTICLE_QUAD_HALF PARTICLE_QUAD_PLAIN_INSTANCES
#include "Modules/ParticleSystem/Internal/ParticleQuadBuild.inc"

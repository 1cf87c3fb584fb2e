// The quad generator's AVX2 build of its general-path instances (a pivot, 3D sizes or sprite frames).
#define PARTICLE_QUAD_BUILD_AVX2 1
#define PARTICLE_QUAD_HALF PARTICLE_QUAD_GENERAL_INSTANCES
#include "Modules/ParticleSystem/Internal/ParticleQuadBuild.inc"

// The quad generator's SSE build of its plain-path instances.
#define PARTICLE_QUAD_HALF PARTICLE_QUAD_PLAIN_INSTANCES
#include "Modules/ParticleSystem/Internal/ParticleQuadBuild.inc"

// The quad generator's SSE build of its general-path instances (a pivot, 3D sizes or sprite frames).
#define PARTICLE_QUAD_HALF PARTICLE_QUAD_GENERAL_INSTANCES
#include "Modules/ParticleSystem/Internal/ParticleQuadBuild.inc"

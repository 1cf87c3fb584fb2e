/*
 * Keeps a separate random generator for each use, so draws from one do not shift the sequence of
 * another, and supplies the empty box that bounds grow from.
 */
#include "Modules/ParticlesLegacy/LegacyParticleTypes.h"

#include <limits>

namespace
{
LegacyRand s_EmissionRand(5);
LegacyRand s_EllipsoidRand(3);
LegacyRand s_MeshRand(4);
LegacyRand s_AnimatorRand(2);
} // namespace

MinMaxAABB MakeInvalidMinMaxAABB()
{
    const float inf = std::numeric_limits<float>::infinity();
    return MinMaxAABB(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
}

LegacyRand& GetEmissionRand() { return s_EmissionRand; }
LegacyRand& GetEllipsoidRand() { return s_EllipsoidRand; }
LegacyRand& GetMeshRand() { return s_MeshRand; }
LegacyRand& GetAnimatorRand() { return s_AnimatorRand; }
// Each reseed repeats its generator's initial seed above, which restarts the same sequence; change
// both together.
void ReseedEmissionRandom() { s_EmissionRand.SetSeed(5); }
void ReseedEllipsoidRandom() { s_EllipsoidRand.SetSeed(3); }
void ReseedMeshRandom() { s_MeshRand.SetSeed(4); }
void ReseedAnimatorRandom() { s_AnimatorRand.SetSeed(2); }

#pragma once
// Which of a light's shadow splits (cascades, cube faces or a spot frustum, as a pipeline asked for
// them) each shadow caster can cast into. Runs inside a light's caster collection job and writes
// only that job's parts.
#include <cstddef>
#include <cstdint>

struct Matrix4x4f;
struct Plane;
struct ShadowCasterPart;
struct ShadowSplitData;

// Whether a split's plane count can be read: the split holds ten planes.
bool IsValidShadowSplitPlaneCount(int32_t planeCount);

// Writes every part's split mask, bit i for split i (splitCount at most 32). Sphere mode (the
// first split's sphere radius above 0) keeps the first splits whose sphere the caster's shadow
// can reach and stops at the first that holds caster and shadow; otherwise every split starts
// set. Then a split loses the parts wholly behind one of its culling planes. A split whose plane
// count cannot be read keeps no part. lightMatrix: the light's local-to-world matrix, its first
// three columns the light's axes, the third its direction. cameraShadowCullPlanes: six planes.
void CullShadowCasterSplits(ShadowCasterPart* parts, size_t partCount, const Matrix4x4f& lightMatrix, const ShadowSplitData* splits, int32_t splitCount,
                            const Plane* cameraShadowCullPlanes);

#pragma once
// Which cascades of a directional light each caster is drawn into. Sphere-based cascades (stable
// fit) keep the first cascades whose sphere the caster's shadow can reach and stop once a sphere
// holds the caster's whole shadow; slice-based cascades start from every cascade. With several
// cascades, a caster outside a cascade's caster volume loses that cascade's bit.
#include <cstddef>
#include <cstdint>

struct Matrix4x4f;
struct ShadowCascadeInfo;
struct ShadowCasterPart;
struct ShadowCullingInput;
struct Vector3f;

// The length along the light over which a caster's bounding sphere (centre, radius) can still
// shadow something inside the planes: 0 when the ray from the centre leaves through no plane.
float GetCasterShadowLength(const Vector3f& center, float radius, const Vector3f& lightDirection, const struct Plane planes[6]);

// shadowProjection 1: sphere-based; anything else: slice-based. lightMatrix: its first three
// columns are the light's axes.
void ComputeCasterCascadeMasks(ShadowCasterPart* parts, size_t partCount, const ShadowCascadeInfo* cascades, int32_t cascadeCount,
                               const Matrix4x4f& lightMatrix, const Vector3f& lightDirection, const ShadowCullingInput& input,
                               int32_t shadowProjection);

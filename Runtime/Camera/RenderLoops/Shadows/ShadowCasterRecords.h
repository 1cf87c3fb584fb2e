#pragma once
// What the caster collection of a shadowed light hands the shadow-map drawing: one part per
// caster render node, one item per sub-mesh that has a shadow caster pass, and per cascade of a
// directional light its fitted matrices. Plain records, so drawing can sort and batch them
// without touching materials again.
#include <cstdint>
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector3f.h"

struct AABB;
class Shader;
class SharedMaterialData;

struct ShadowCasterPart
{
    // The node's world bounds, inside the job's render node queue.
    const AABB* bounds;
    int32_t nodeIndex;
    // Bit c: drawn into cascade c (directional); point and spot lights use bit 0 only.
    uint32_t splitMask;
    uint64_t firstItem;
    uint64_t endItem;
};

struct ShadowCasterItem
{
    int32_t subMeshIndex;
    int32_t subShaderIndex;
    // The replacement shader when the render names one, else the material's shader.
    Shader* shader;
    SharedMaterialData* material;
};

struct ShadowCascadeInfo
{
    // The cascade has a valid shadow matrix.
    bool enabled;
    // Columns: the light's right, up and forward axes and the cascade's origin.
    Matrix4x4f lightMatrix;
    Matrix4x4f view;
    Matrix4x4f projection;
    Matrix4x4f viewProjection;
    Matrix4x4f shadowMatrix;
    // Stable fit: the world centre and radius of the cascade's bounding sphere (-1e9 unset).
    Vector3f sphereCenter;
    float sphereRadius;
    // World size of one shadow texel along right and up.
    float texelSize[2];
    float nearDistance;
    float farDistance;
    float lightNear;
    float lightFar;
};

#include "Runtime/Camera/ScriptableRenderLoop/LocalLightShadowMatrices.h"
#include <algorithm>
#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ShadowCascades.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Math/Matrix4x4f.h"

namespace
{
// Rows of each cube face's view rotation, faces +X, -X, +Y, -Y, +Z, -Z.
const float kCubeFaceBasis[kPointLightCubeFaceCount][3][3] = {
    {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},  {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},   {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
};

// The side planes of the six faces share twelve normals, each between two neighbouring axes.
const float kS = 0.70710677f;
const Vector3f kFacePlaneNormals[12] = {
    Vector3f(kS, kS, 0),  Vector3f(kS, -kS, 0),  Vector3f(kS, 0, kS),  Vector3f(kS, 0, -kS),  Vector3f(-kS, kS, 0),  Vector3f(-kS, -kS, 0),
    Vector3f(-kS, 0, kS), Vector3f(-kS, 0, -kS), Vector3f(0, kS, kS),  Vector3f(0, kS, -kS),  Vector3f(0, -kS, kS),  Vector3f(0, -kS, -kS),
};
const int kFacePlanes[kPointLightCubeFaceCount][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 4, 8, 9}, {1, 5, 10, 11}, {2, 6, 8, 10}, {3, 7, 9, 11}};

void ResetOutputs(Matrix4x4f& view, Matrix4x4f& projection, ShadowSplitData& split)
{
    view.SetIdentity();
    projection.SetIdentity();
    split.Clear();
}

// The visible light at the index when it casts shadows and has the type; null otherwise. The
// index comes from a script, so it is range-checked like every other script light lookup.
const SharedLightData* ShadowedLightOfType(const CullResults& cull, int32_t activeLightIndex, int32_t type)
{
    if (activeLightIndex < 0 || size_t(activeLightIndex) >= cull.activeLights.lights.size())
        return nullptr;
    const ActiveLight& active = cull.activeLights.lights[size_t(activeLightIndex)];
    if (active.shadowCasterIndex < 0 || active.light == nullptr || active.light->m_Type != type)
        return nullptr;
    return active.light;
}

float ShadowNearPlane(const SharedLightData& light)
{
    return std::max(std::min(0.1f, light.m_Range * 0.01f), light.m_Shadows.m_NearPlane);
}
}

bool ComputeSpotShadowMatricesAndCullingPrimitives(const CullResults& cull, int32_t activeLightIndex, Matrix4x4f& outView, Matrix4x4f& outProjection,
                                                   ShadowSplitData& outSplitData)
{
    ResetOutputs(outView, outProjection, outSplitData);
    const SharedLightData* light = ShadowedLightOfType(cull, activeLightIndex, kLightSpot);
    if (light == nullptr)
        return false;
    // The light looks down its local +z; views look down -z.
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1, 1, -1));
    outView = flip;
    outView *= light->m_WorldToLocal;
    outProjection.SetPerspectiveCotan(light->m_SpotCotangent, ShadowNearPlane(*light), light->m_Range);
    return true;
}

bool ComputePointShadowMatricesAndCullingPrimitives(const CullResults& cull, int32_t activeLightIndex, int32_t cubeFace, float fieldOfViewBias,
                                                    Matrix4x4f& outView, Matrix4x4f& outProjection, ShadowSplitData& outSplitData)
{
    ResetOutputs(outView, outProjection, outSplitData);
    const SharedLightData* light = ShadowedLightOfType(cull, activeLightIndex, kLightPoint);
    if (light == nullptr || cubeFace < 0 || cubeFace >= kPointLightCubeFaceCount)
        return false;
    const Vector3f position(light->m_LocalToWorld.Get(0, 3), light->m_LocalToWorld.Get(1, 3), light->m_LocalToWorld.Get(2, 3));

    Matrix4x4f rotation;
    rotation.SetIdentity();
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            rotation.Get(row, column) = kCubeFaceBasis[cubeFace][row][column];
    outView = rotation;
    outView.Translate(Vector3f(-position.x, -position.y, -position.z));

    outSplitData.cullingPlaneCount = 4;
    for (int k = 0; k < 4; ++k)
    {
        const Vector3f& normal = kFacePlaneNormals[kFacePlanes[cubeFace][k]];
        outSplitData.cullingPlanes[k] = Plane(normal, -(normal.x * position.x + normal.y * position.y + normal.z * position.z));
    }
    // The far plane sits just beyond the range so that casters at the range's edge are not clipped.
    outProjection.SetPerspective(90.0f + fieldOfViewBias, 1.0f, ShadowNearPlane(*light), light->m_Range * 1.01f);
    return true;
}

#include "Runtime/Testing/Camera/ShadowSceneTestSupport.h"
#include <cstring>
#include "Runtime/Camera/Component/RenderingHelpers.h"
#include "Runtime/Camera/MeshRendering/ImmediateDraws.h"
#include "Runtime/Camera/RenderNodeDrawArgs.h"
#include "Runtime/Camera/RenderNodeFill.h"
#include "Runtime/Camera/ShadowMapJob.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Objects/Object.h"

namespace shadowscene
{
namespace
{
void DrawMeshNode(const RenderNodeQueue& queue, uint32_t nodeIndex, const RenderNodeDrawArgs& args)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    SetDeviceWorldMatrixAndType(node.rendererData.worldMatrix, 0);
    DrawMeshRaw(args.channels, *static_cast<Mesh*>(node.customData), args.subMesh, nullptr);
}
}

LookAtCamera MakeLookAtCamera(const Vector3f& eye, float fieldOfView, float nearPlane, float farPlane)
{
    LookAtCamera camera;
    camera.eye = eye;
    camera.fieldOfView = fieldOfView;
    camera.nearPlane = nearPlane;
    camera.farPlane = farPlane;
    const Vector3f back = Normalize(eye);
    const Vector3f right = Normalize(Cross(Vector3f(0, 1, 0), back));
    const Vector3f up = Cross(back, right);
    camera.view.SetIdentity();
    const Vector3f axes[3] = {right, up, back};
    for (int r = 0; r < 3; ++r)
    {
        camera.view.Get(r, 0) = axes[r].x;
        camera.view.Get(r, 1) = axes[r].y;
        camera.view.Get(r, 2) = axes[r].z;
        camera.view.Get(r, 3) = -Dot(axes[r], eye);
    }
    camera.projection.SetPerspective(fieldOfView, 1.0f, nearPlane, farPlane);
    camera.viewProjection = camera.projection;
    camera.viewProjection *= camera.view;
    camera.viewProjection.InvertGeneral(camera.clipToWorld);
    return camera;
}

Mesh* NewLitMesh(const std::vector<Vector3f>& positions, const std::vector<Vector3f>& normals, const std::vector<uint16_t>& indices)
{
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetVertices(positions.data(), uint32_t(positions.size()));
    mesh->SetNormals(normals.data(), uint32_t(normals.size()));
    std::vector<Vector2f> uv(positions.size(), Vector2f(0.5f, 0.5f));
    mesh->SetUVs(0, uv.data(), uint32_t(uv.size()));
    (void)mesh->SetIndices16(indices.data(), uint32_t(indices.size()), 0, kMeshTopologyTriangles);
    return mesh;
}

RenderNode MeshNode(Mesh* mesh, const Matrix4x4f& world, const AABB& bounds, RenderNodeMaterial* slot, bool casts)
{
    RenderNode node;
    std::memset(static_cast<void*>(&node), 0, sizeof(node));
    node.rendererData.worldBounds = bounds;
    node.rendererData.lightmapIndex = kNoLightmap;
    node.rendererData.realtimeLightmapIndex = kNoLightmap;
    node.lightProbeCoordinates.tetrahedronIndex = -1;
    node.rendererData.worldMatrix = world;
    node.rendererData.typeByte = uint8_t((casts ? 1 : 0) << kCastShadowsShift);
    node.materialCount = 1;
    node.materials = slot;
    node.customData = mesh;
    node.drawCallback = DrawMeshNode;
    return node;
}

void SetDirectionalShadowView(ShadowMapJob& job, const LookAtCamera& camera, float shadowDistance, int32_t cascadeCount, const float* fractions)
{
    ShadowCullingInput& input = job.cullingInput;
    std::memset(static_cast<void*>(&input), 0, sizeof(input));
    input.worldToClip = input.cullingWorldToClip = camera.viewProjection;
    input.clipToWorld = camera.clipToWorld;
    camera.view.InvertGeneral(input.cameraToWorld);
    input.implicitProjection = camera.projection;
    ExtractProjectionPlanes(camera.viewProjection, input.cameraCullPlanes);
    std::memcpy(input.shadowCullPlanes, input.cameraCullPlanes, sizeof(input.shadowCullPlanes));
    input.cameraPosition = camera.eye;
    input.viewDir = -Normalize(camera.eye);
    input.projectionNear = input.cameraNear = camera.nearPlane;
    input.projectionFar = input.cameraFar = camera.farPlane;
    input.shadowDistance = shadowDistance;
    input.fieldOfView = camera.fieldOfView;
    input.aspect = 1.0f;
    job.splits.count = cascadeCount;
    for (int32_t k = 0; k <= kMaxShadowCascades; ++k)
    {
        const float fraction = k <= cascadeCount ? fractions[k] : 1.0f;
        job.splits.fractions[k] = fraction;
        job.splits.distances[k] = camera.nearPlane + fraction * (shadowDistance - camera.nearPlane);
    }
}
}

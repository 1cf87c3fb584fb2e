#pragma once
// What the shadow pixel tests and the shadow-map benchmark share: a perspective camera looking at
// the origin, meshes with normals and texture coordinates drawn by their render nodes, and a
// directional light's shadow-map record fitted to that camera's view.
#include <cstdint>
#include <vector>
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"

class Mesh;
struct AABB;
struct ShadowMapJob;

namespace shadowscene
{
struct LookAtCamera
{
    Vector3f eye;
    float fieldOfView;
    float nearPlane;
    float farPlane;
    Matrix4x4f view;
    Matrix4x4f projection;
    Matrix4x4f viewProjection;
    Matrix4x4f clipToWorld;
};
// Square, looking from `eye` at the origin with +y up.
LookAtCamera MakeLookAtCamera(const Vector3f& eye, float fieldOfView, float nearPlane, float farPlane);

// Every vertex's texture coordinate is (0.5, 0.5).
Mesh* NewLitMesh(const std::vector<Vector3f>& positions, const std::vector<Vector3f>& normals, const std::vector<uint16_t>& indices);
// A node drawing the mesh with the world matrix, casting shadows or not.
RenderNode MeshNode(Mesh* mesh, const Matrix4x4f& world, const AABB& bounds, RenderNodeMaterial* slot, bool casts);

// The record's culling view from the camera, its shadow distance and its cascade splits (the
// first count + 1 fractions of the shadowed range).
void SetDirectionalShadowView(ShadowMapJob& job, const LookAtCamera& camera, float shadowDistance, int32_t cascadeCount, const float* fractions);

// What the pixel checks of a unit cube (x and z in -0.5..0.5, y in 1..2) over the plane y = 0
// compute: the convex hull of points in the xz plane (counter-clockwise); the signed distance of a
// point to it (positive inside: the distance to the nearest edge line; negative outside: at most
// minus the distance to the hull); the cube's shadow on the plane, its corners projected along a
// direction or from a point light's position; and the plane point the ray through a pixel's centre
// meets, false when the ray first meets the cube, misses the plane or leaves its square (within
// 0.2 of its edge).
std::vector<Vector2f> ConvexHull(std::vector<Vector2f> points);
float SignedDistanceInside(const std::vector<Vector2f>& hull, const Vector2f& p);
std::vector<Vector2f> CubeShadowAlong(const Vector3f& direction);
std::vector<Vector2f> CubeShadowFrom(const Vector3f& lightPosition);
bool PlanePointOfPixel(const LookAtCamera& camera, int surfaceSize, float planeHalfSize, int x, int y, Vector2f& out);
}

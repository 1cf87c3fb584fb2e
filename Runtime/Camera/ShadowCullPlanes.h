#pragma once
// The convex volume that holds every point whose shadow can fall into a camera's frustum: the
// frustum planes that face away from the light, and silhouette planes through the frustum edges
// between a kept and a dropped plane, extended towards the light. At most ten planes.
#include <cstdint>
#include "Runtime/Geometry/Plane.h"

struct Matrix4x4f;
struct Vector3f;

const int32_t kMaxShadowCullPlanes = 10;

struct ShadowCullPlaneSet
{
    Plane planes[kMaxShadowCullPlanes];
    int32_t count;
};

// Frustum plane order: left, right, bottom, top, near, far.
enum FrustumPlaneIndex : int32_t
{
    kFrustumPlaneLeft = 0,
    kFrustumPlaneRight,
    kFrustumPlaneBottom,
    kFrustumPlaneTop,
    kFrustumPlaneNear,
    kFrustumPlaneFar,
    kFrustumPlaneCount
};

const int32_t kShadowCullDirectionalLight = 1;

// lightVector: the direction a directional light shines along, else the light's position. The
// scales move a perspective frustum's near and far edges towards the camera; a set skip flag
// removes its plane and the edges it would add.
void BuildShadowCullPlanes(bool orthographic, const Plane frustumPlanes[kFrustumPlaneCount], const Matrix4x4f& clipToWorld, const Vector3f& cameraPosition,
                           int32_t lightType, const Vector3f& lightVector, float nearScale, float farScale, ShadowCullPlaneSet& out,
                           const uint8_t skipPlanes[kFrustumPlaneCount]);

// The plane through the edge between frustum planes a and b (running along clip direction e)
// that contains the light; false when the edge and the light give no plane.
bool BuildEdgePlane(bool orthographic, const Plane frustumPlanes[kFrustumPlaneCount], const Matrix4x4f& clipToWorld, const Vector3f& cameraPosition,
                    int32_t a, int32_t b, float nearScale, float farScale, int32_t e, int32_t lightType, const Vector3f& lightVector, Plane& out);

#pragma once
// The decisions of the camera's script calls that stand apart from the binding glue, for tests.
#include "Runtime/Camera/CameraRender/ScriptRenderTargets.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector3f.h"

class GameObject;
class Physics2DModuleInterface;
class RaycastInterface;

// Rays from the camera shorter than this, or with a shorter direction, query nothing.
const float kMinCameraRayDistance = 1.1920929e-7f;
const float kMinCameraRayDirectionLength = 1e-5f;

// Whether a ray query goes ahead: a distance of at least the minimum (NaN fails) and a direction
// longer than the minimum.
bool IsCameraRayQueryAccepted(const Vector3f& direction, float distance);
// The game object that the first hit of a camera ray reports: the ray's direction normalized, on
// the camera's layers (culling mask AND event mask) without the ignore-raycast layer 2; null,
// without a query, for a ray that IsCameraRayQueryAccepted refuses.
GameObject* RaycastFromCamera(RaycastInterface& raycast, uint32_t cullingMask, uint32_t eventMask, const Vector3f& origin, const Vector3f& direction,
                              float distance);
// The same through the 2D module: its nearest hit's body (or collider) game object.
GameObject* RaycastFromCamera2D(Physics2DModuleInterface& physics2D, uint32_t cullingMask, uint32_t eventMask, const Vector3f& origin, const Vector3f& direction,
                                float distance);
// The unit axis, or (0, 0, 1) for one of length 1e-5 or less.
Vector3f NormalizeTransparencySortAxis(const Vector3f& axis);
// The projection with its near plane replaced by the camera-space clip plane (x, y, z, w).
Matrix4x4f CalculateObliqueProjection(const Matrix4x4f& projection, const float clipPlane[4]);

// Why resolved target buffers are refused (null when accepted): a buffer that resolved to no
// surface (empty, or of a released or destroyed render texture), colours mixed from render
// textures and the screen, a depth buffer from the other side, or buffers of different sizes.
const char* CheckCameraTargetBuffers(const ResolvedRenderBuffer* colors, int32_t count, const ResolvedRenderBuffer& depth);

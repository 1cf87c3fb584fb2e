// Script calls of Camera: projection and view settings, the conversions between screen, viewport
// and world space, stereo matrices, command-buffer attachment and ray queries from the camera.
// Argument checks that come before the receiver run first; every raise happens before anything
// is allocated or changed, since raising unwinds past native frames.
#include "Runtime/Camera/Component/CameraBindings.h"
#include <cmath>
#include <cstring>
#include "Runtime/Camera/CameraBindingBlocks.h"
#include "Runtime/Camera/CommandBuffers/CameraCommandBuffers.h"
#include "Runtime/Camera/CommandBuffers/CommandBufferScriptArguments.h"
#include "Runtime/Camera/CommandBuffers/RenderEventsContext.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/Physics2DModuleInterface.h"
#include "Runtime/Core/Modules/RaycastInterface.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Geometry/RaycastHit.h"
#include "Runtime/Geometry/RaycastHit2D.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Scene/Scene.h"
#include "Runtime/Scene/SceneManager.h"

// Gate shared by the 3D and the 2D query. The script calls run it before they resolve the camera,
// and RaycastFromCamera and RaycastFromCamera2D run it again, so callers that skip the script
// layer get the same refusal. Both conditions must hold: the distance reaches its minimum and the
// direction is longer than its minimum.
bool IsCameraRayQueryAccepted(const Vector3f& direction, float distance)
{
    // Written so that a NaN distance fails the comparison and is refused too.
    if (!(distance >= kMinCameraRayDistance))
        return false;
    // A NaN in one component spreads through the sum and the root, so the length becomes NaN as
    // well.
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    // The comparison is false for a NaN length, so such a direction is refused just like one too
    // short to be normalized.
    return length > kMinCameraRayDirectionLength;
}

namespace
{
// Layer 2 as a mask bit, value 4. Both queries clear it from the mask they build, so objects on
// that layer are not hit even when the camera's own masks include it.
const uint32_t kIgnoreRaycastLayerBit = 1u << 2;
}

// A layer is tested only when both masks carry its bit. With a culling mask of 0x0F and an event
// mask of 0x3C the common bits are 0x0C; clearing the ignored layer's 0x04 leaves 0x08, so only
// layer 3 can be hit. A refused ray and a miss both return null, so the caller can't tell them
// apart.
GameObject* RaycastFromCamera(RaycastInterface& raycast, uint32_t cullingMask, uint32_t eventMask, const Vector3f& origin, const Vector3f& direction,
                              float distance)
{
    // Has to stay ahead of Normalize, which needs a direction of usable length.
    if (!IsCameraRayQueryAccepted(direction, distance))
        return nullptr;
    // Filled in by the query and read only after the query has reported a hit.
    RaycastHit hit;
    // The direction is normalized so that the distance is measured in world units whatever length
    // the caller's vector has: a direction of (0, 0, 5) with distance 10 goes out as (0, 0, 1) and
    // still reaches 10 units.
    if (!raycast.Raycast(Ray(origin, Normalize(direction)), cullingMask & eventMask & ~kIgnoreRaycastLayerBit, 0, hit, distance))
        return nullptr;
    return raycast.GetHitGameObject(hit);
}

// Counterpart of RaycastFromCamera for the 2D physics module. It keeps the same refusal, the same
// mask rule and the same null result for a miss; a change to one of them belongs in both
// functions, or 2D and 3D picking will disagree.
GameObject* RaycastFromCamera2D(Physics2DModuleInterface& physics2D, uint32_t cullingMask, uint32_t eventMask, const Vector3f& origin, const Vector3f& direction,
                                float distance)
{
    // As in the 3D query, this stands before Normalize and also covers callers other than the
    // script call.
    if (!IsCameraRayQueryAccepted(direction, distance))
        return nullptr;
    RaycastHit2D hit;
    // The 2D module is given a full 3D ray, again with a unit direction so that the distance keeps
    // its meaning.
    if (!physics2D.IntersectRay(Ray(origin, Normalize(direction)), cullingMask & eventMask & ~kIgnoreRaycastLayerBit, hit, distance))
        return nullptr;
    return physics2D.GetHitGameObject(hit);
}

// Returns the axis scaled to length one: (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8). An axis
// too short to have a direction becomes the forward axis (0, 0, 1), so a zero vector from a script
// is replaced, not reported.
Vector3f NormalizeTransparencySortAxis(const Vector3f& axis)
{
    const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    // The negated comparison also catches a NaN length, which a plain "length <= 1e-5f" would let
    // through to the division below.
    if (!(length > 1e-5f))
        return Vector3f(0.0f, 0.0f, 1.0f);
    return Vector3f(axis.x / length, axis.y / length, axis.z / length);
}

// Returns null when the buffers can be used together, otherwise the text of the refusal, a string
// literal that the caller must not free. The tests build on one another: live surfaces first, then
// screen against texture, then sizes. Needs a count of at least one, because the first color is
// the reference for all the later comparisons.
const char* CheckCameraTargetBuffers(const ResolvedRenderBuffer* colors, int32_t count, const ResolvedRenderBuffer& depth)
{
    // Every color is tested for a surface before any of them is compared, since the loops further
    // down dereference the surfaces without testing again.
    for (int32_t i = 0; i < count; ++i)
    {
        if (colors[i].surface == nullptr)
            return "Camera.SetTargetBuffers called with a color RenderBuffer that is empty or whose RenderTexture was released or destroyed.";
    }
    // Depth is required as well: a call with good colors but no live depth surface is refused.
    if (depth.surface == nullptr)
        return "Camera.SetTargetBuffers called with a depth RenderBuffer that is empty or whose RenderTexture was released or destroyed.";
    // This read is why the count may not be zero. The single-buffer call passes 1, and the array
    // call turns away counts below 1 before it gets here.
    const RenderSurfaceBase& first = *colors[0].surface;
    // Starts at 1 because the first color needs no comparison with itself; with a single color the
    // loop does nothing and only depth is compared.
    for (int32_t i = 1; i < count; ++i)
    {
        if (colors[i].surface->backBuffer != first.backBuffer)
            return "You're trying to mix color buffers from RenderTexture and from screen.";
    }
    // From here on one flag speaks for the whole set: if the first color is a screen surface, so
    // are all the others and depth.
    if (depth.surface->backBuffer != first.backBuffer)
        return "You're trying to mix color and depth buffers from RenderTexture and from screen.";
    // The screen's surfaces are the window's size whatever they record.
    if (first.backBuffer)
        return nullptr;
    // Width and height must both match exactly. Two colors of 1024x1024 and 1024x512 are refused,
    // even though one would fit inside the other.
    for (int32_t i = 1; i < count; ++i)
    {
        if (colors[i].surface->width != first.width || colors[i].surface->height != first.height)
            return "Camera.SetTargetBuffers can only accept RenderBuffers with same size.";
    }
    // Depth is held to the same exact size as the first color, so a larger depth buffer is refused
    // too.
    if (depth.surface->width != first.width || depth.surface->height != first.height)
        return "Camera.SetTargetBuffers can only accept RenderBuffers with same size.";
    return nullptr;
}

// Bends the depth row of a projection so that its near plane falls on the given clip plane. The
// plane is four coefficients (x, y, z, w) in the space the projection takes as input, that is
// camera space. Only row 2 differs in the result, so x, y and w of a projected point stay as they
// were while its depth changes.
Matrix4x4f CalculateObliqueProjection(const Matrix4x4f& projection, const float clipPlane[4])
{
    // Needed to carry a clip-space corner back to camera space, where the clip plane is expressed.
    Matrix4x4f inverse;
    (void)projection.InvertGeneral(inverse);
    // Zero maps to zero, not to one side: a plane with no x or y tilt then picks the middle of the
    // far face instead of one of its corners.
    auto sign = [](float value) { return value > 0.0f ? 1.0f : (value < 0.0f ? -1.0f : 0.0f); };
    // The clip-space point on the far face, z equal to w, that lies furthest toward the side the
    // plane faces. A plane of (0.5, -0.2, -1, -3) gives the corner (1, -1, 1, 1).
    const float corner[4] = {sign(clipPlane[0]), sign(clipPlane[1]), 1.0f, 1.0f};
    // The same corner in camera space: the inverse projection multiplied by the column vector.
    float q[4];
    for (int row = 0; row < 4; ++row)
        q[row] = inverse.Get(row, 0) * corner[0] + inverse.Get(row, 1) * corner[1] + inverse.Get(row, 2) * corner[2] + inverse.Get(row, 3) * corner[3];
    // Chosen so that the scaled plane evaluates to 2 at q. If the plane's dot product with q is 4,
    // the scale is 0.5; the new depth row then gives 4 * 0.5 - 1 = 1 at q, which equals w there,
    // so that corner stays on the far plane.
    const float scale = 2.0f / (clipPlane[0] * q[0] + clipPlane[1] * q[1] + clipPlane[2] * q[2] + clipPlane[3] * q[3]);
    // Starting from a copy keeps rows 0, 1 and 3 unchanged.
    Matrix4x4f result = projection;
    // Makes rows 2 and 3 add up to the scaled plane. A point on the plane yields zero for that
    // sum, so its z equals -w, which is the near limit of a clip space running from -w to w.
    for (int column = 0; column < 4; ++column)
        result.Get(2, column) = clipPlane[column] * scale - projection.Get(3, column);
    return result;
}

namespace
{
// One entry per bit of a 32-bit layer mask. It fixes the array length for layerCullDistances in
// both directions; the error text in the setter spells the number out and has to change along with
// it.
const int32_t kCameraLayerCount = 32;

// A camera ray as scripts pass it: origin, then direction.
struct ScriptRay
{
    // Scripts read and write this struct through a pointer, so the order of the two fields is part
    // of the calling contract; swapping them would exchange origin and direction without any
    // error.
    Vector3f origin;
    Vector3f direction;
};

// Turns the script's self into the native camera for nearly every call below. Raising does not
// return and skips destructors in native frames, so callers resolve the receiver before they
// create locals that need cleaning up and before they change anything.
Camera& CameraReceiver(ScriptingObjectPtr self)
{
    Object* object = GetEngineObjectFromScriptingObject(self);
    // A null object and an object of another type raise the same exception. The type test is also
    // what makes the static_cast below valid.
    if (object == nullptr || !object->Is<Camera>())
        RaiseNullException();
    return static_cast<Camera&>(*object);
}

// ---- Plain fields and one-operation calls ---------------------------------------------------------

#define CAMERA_GETTER(name, type, expression) type Camera_get_##name(ScriptingObjectPtr self) { Camera& camera = CameraReceiver(self); return expression; }
// The statement is pasted into a body where the names camera and value are in scope, which is why
// the uses below refer to both without declaring them. The generated name, Camera_set_ plus the
// property, is the one CAMERA_PROPERTY pastes together again for the call table.
#define CAMERA_SETTER(name, type, statement) void Camera_set_##name(ScriptingObjectPtr self, type value) { Camera& camera = CameraReceiver(self); statement; }

// Booleans cross as one byte: getters return exactly 0 or 1, and setters take any nonzero value as
// true. Masks and flag sets cross as signed integers and are cast bit for bit, so a script value
// of -1 reaches the camera as 0xFFFFFFFF, all 32 layers.
CAMERA_GETTER(fieldOfView, float, camera.GetFov())
CAMERA_SETTER(fieldOfView, float, camera.SetFov(value))
CAMERA_GETTER(nearClipPlane, float, camera.GetNear())
CAMERA_SETTER(nearClipPlane, float, camera.SetNear(value))
CAMERA_GETTER(farClipPlane, float, camera.GetFar())
CAMERA_SETTER(farClipPlane, float, camera.SetFar(value))
CAMERA_GETTER(aspect, float, camera.GetAspect())
CAMERA_SETTER(aspect, float, camera.SetAspect(value))
CAMERA_GETTER(depth, float, camera.GetDepth())
CAMERA_SETTER(depth, float, camera.SetDepth(value))
CAMERA_GETTER(orthographic, uint8_t, camera.GetOrthographic() ? 1 : 0)
CAMERA_SETTER(orthographic, uint8_t, camera.SetOrthographic(value != 0))
CAMERA_GETTER(orthographicSize, float, camera.GetOrthographicSize())
CAMERA_SETTER(orthographicSize, float, camera.SetOrthographicSize(value))
CAMERA_GETTER(cullingMask, int32_t, int32_t(camera.GetCullingMask()))
CAMERA_SETTER(cullingMask, int32_t, camera.SetCullingMask(uint32_t(value)))
CAMERA_GETTER(eventMask, int32_t, int32_t(camera.GetEventMask()))
CAMERA_SETTER(eventMask, int32_t, camera.SetEventMask(uint32_t(value)))
CAMERA_GETTER(clearFlags, int32_t, int32_t(camera.GetClearFlags()))
CAMERA_SETTER(clearFlags, int32_t, camera.SetClearFlags(uint32_t(value)))
CAMERA_GETTER(depthTextureMode, int32_t, int32_t(camera.GetDepthTextureMode()))
CAMERA_SETTER(depthTextureMode, int32_t, camera.SetDepthTextureMode(uint32_t(value)))
CAMERA_GETTER(targetDisplay, int32_t, camera.GetTargetDisplay())
CAMERA_SETTER(targetDisplay, int32_t, camera.SetTargetDisplay(value))
CAMERA_GETTER(stereoTargetEye, int32_t, camera.GetTargetEye())
CAMERA_SETTER(stereoTargetEye, int32_t, camera.SetStereoTargetEye(value))
// hdr and allowHDR are one flag under two names.
CAMERA_GETTER(allowHDR, uint8_t, camera.GetAllowHDR() ? 1 : 0)
CAMERA_SETTER(allowHDR, uint8_t, camera.SetAllowHDR(value != 0))
CAMERA_GETTER(allowMSAA, uint8_t, camera.GetAllowMSAA() ? 1 : 0)
CAMERA_SETTER(allowMSAA, uint8_t, camera.SetAllowMSAA(value != 0))
CAMERA_GETTER(forceIntoRenderTexture, uint8_t, camera.GetForceIntoRT() ? 1 : 0)
CAMERA_SETTER(forceIntoRenderTexture, uint8_t, camera.SetForceIntoRT(value != 0))
CAMERA_GETTER(useOcclusionCulling, uint8_t, camera.GetOcclusionCulling() ? 1 : 0)
CAMERA_SETTER(useOcclusionCulling, uint8_t, camera.SetOcclusionCulling(value != 0))
CAMERA_GETTER(cameraType, int32_t, camera.GetCameraType())
CAMERA_SETTER(cameraType, int32_t, camera.SetCameraType(value))
CAMERA_GETTER(renderingPath, int32_t, camera.GetRenderingPath())
CAMERA_SETTER(renderingPath, int32_t, camera.SetRenderingPath(value))
CAMERA_GETTER(actualRenderingPath, int32_t, camera.CalculateRenderingPath())
CAMERA_GETTER(opaqueSortMode, int32_t, camera.GetOpaqueSortMode())
CAMERA_SETTER(opaqueSortMode, int32_t, camera.SetOpaqueSortMode(value))
CAMERA_GETTER(transparencySortMode, int32_t, camera.GetTransparencySortMode())
CAMERA_SETTER(transparencySortMode, int32_t, camera.SetTransparencySortMode(value))
CAMERA_GETTER(clearStencilAfterLightingPass, uint8_t, camera.GetClearStencilAfterLightingPass() ? 1 : 0)
CAMERA_SETTER(clearStencilAfterLightingPass, uint8_t, camera.SetClearStencilAfterLightingPass(value != 0))
CAMERA_GETTER(layerCullSpherical, uint8_t, camera.GetLayerCullSpherical() ? 1 : 0)
CAMERA_SETTER(layerCullSpherical, uint8_t, camera.SetLayerCullSpherical(value != 0))
CAMERA_GETTER(stereoConvergence, float, camera.GetStereoConvergence())
CAMERA_SETTER(stereoConvergence, float, camera.SetStereoConvergence(value))
CAMERA_GETTER(stereoSeparation, float, camera.GetStereoSeparation())
CAMERA_SETTER(stereoSeparation, float, camera.SetStereoSeparation(value))
CAMERA_GETTER(stereoEnabled, uint8_t, camera.GetStereoEnabled() ? 1 : 0)
CAMERA_GETTER(stereoActiveEye, int32_t, camera.GetStereoEnabled() ? camera.GetStereoActiveEye() : int32_t(kCameraEyeMono))
CAMERA_GETTER(useJitteredProjectionMatrixForTransparentRendering, uint8_t, camera.GetUseJitteredProjectionMatrixForTransparentRendering() ? 1 : 0)
CAMERA_SETTER(useJitteredProjectionMatrixForTransparentRendering, uint8_t, camera.SetUseJitteredProjectionMatrixForTransparentRendering(value != 0))
CAMERA_GETTER(pixelWidth, int32_t, camera.GetPixelWidth())
CAMERA_GETTER(pixelHeight, int32_t, camera.GetPixelHeight())
CAMERA_GETTER(areVRStereoViewMatricesWithinSingleCullTolerance, uint8_t, camera.AreStereoViewMatricesWithinSingleCullTolerance() ? 1 : 0)
CAMERA_GETTER(commandBufferCount, int32_t, CameraGetCommandBufferCount(camera))
CAMERA_GETTER(targetTexture, ScriptingObjectPtr, GetScriptingWrapper(camera.GetTargetTexture()))
CAMERA_GETTER(activeTexture, ScriptingObjectPtr, GetScriptingWrapper(camera.GetCurrentTargetTexture()))

void Camera_set_targetTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    // Resolved before the texture is looked at, so a null camera raises whatever texture was
    // passed.
    Camera& camera = CameraReceiver(self);
    Object* object = GetEngineObjectFromScriptingObject(texture);
    // A null texture and an object that is not a RenderTexture both end up as a null target;
    // neither raises. The type test has to come before the cast.
    camera.SetTargetTexture(object != nullptr && object->Is<RenderTexture>() ? static_cast<RenderTexture*>(object) : nullptr);
}

#undef CAMERA_GETTER
#undef CAMERA_SETTER

// Takes no receiver, as it is a constant: 31 is the highest layer index a 32-bit mask can address.
int32_t Camera_get_PreviewCullingLayer() { return 31; }
// The receiver is unnamed and not resolved, so reading this on a null camera gives 0 and does not
// raise.
uint8_t Camera_get_stereoMirrorMode(ScriptingObjectPtr) { return 0; }
// Accepts and drops the value, so the property reads 0 again afterwards. The setter has to exist
// because CAMERA_PROPERTY registers both halves.
void Camera_set_stereoMirrorMode(ScriptingObjectPtr, uint8_t) {}
// Answers 1 for every argument without looking at it, a null one included.
uint8_t Camera_IsFiltered(ScriptingObjectPtr) { return 1; }
// Static on the script side, so there is no receiver to resolve and nothing here raises for a
// missing camera.
ScriptingObjectPtr Camera_get_main() { return GetScriptingWrapper(FindMainCamera()); }

// In this group the receiver is resolved as part of the call expression, so a null camera raises
// before any reset has begun.
void Camera_ResetAspect(ScriptingObjectPtr self) { CameraReceiver(self).ResetAspect(); }
void Camera_ResetFieldOfView(ScriptingObjectPtr self) { CameraReceiver(self).ResetFieldOfView(); }
void Camera_ResetProjectionMatrix(ScriptingObjectPtr self) { CameraReceiver(self).ResetProjectionMatrix(); }
void Camera_ResetWorldToCameraMatrix(ScriptingObjectPtr self) { CameraReceiver(self).ResetWorldToCameraMatrix(); }
void Camera_ResetCullingMatrix(ScriptingObjectPtr self) { CameraReceiver(self).ResetCullingMatrix(); }
void Camera_ResetTransparencySortSettings(ScriptingObjectPtr self) { CameraReceiver(self).ResetTransparencySortSettings(); }
void Camera_ResetStereoViewMatrices(ScriptingObjectPtr self) { CameraReceiver(self).ResetStereoViewMatrices(); }
void Camera_ResetStereoProjectionMatrices(ScriptingObjectPtr self) { CameraReceiver(self).ResetStereoProjectionMatrices(); }

// ---- Values by reference --------------------------------------------------------------------------

void Camera_get_backgroundColor(ScriptingObjectPtr self, ColorRGBAf* out) { *out = CameraReceiver(self).GetBackgroundColor(); }
void Camera_set_backgroundColor(ScriptingObjectPtr self, const ColorRGBAf* value) { CameraReceiver(self).SetBackgroundColor(*value); }
// Structs are returned through storage owned by the caller. The receiver is resolved before the
// assignment takes place, so when it raises, the caller's value is left as it was.
void Camera_get_rect(ScriptingObjectPtr self, Rectf* out) { *out = CameraReceiver(self).GetNormalizedViewportRect(); }
void Camera_set_rect(ScriptingObjectPtr self, const Rectf* value) { CameraReceiver(self).SetNormalizedViewportRect(*value); }
void Camera_get_pixelRect(ScriptingObjectPtr self, Rectf* out) { *out = CameraReceiver(self).GetScreenViewportRect(); }
void Camera_set_pixelRect(ScriptingObjectPtr self, const Rectf* value) { CameraReceiver(self).SetPixelRect(*value); }
void Camera_get_velocity(ScriptingObjectPtr self, Vector3f* out) { *out = CameraReceiver(self).GetVelocity(); }
void Camera_get_transparencySortAxis(ScriptingObjectPtr self, Vector3f* out) { *out = CameraReceiver(self).GetTransparencySortAxis(); }
// The camera receives a unit axis, not the script's numbers: (0, 2, 0) is passed on as (0, 1, 0),
// and a zero vector as (0, 0, 1).
void Camera_set_transparencySortAxis(ScriptingObjectPtr self, const Vector3f* value)
{
    CameraReceiver(self).SetTransparencySortAxis(NormalizeTransparencySortAxis(*value));
}

void Camera_get_projectionMatrix(ScriptingObjectPtr self, Matrix4x4f* out) { *out = CameraReceiver(self).GetProjectionMatrix(); }
void Camera_set_projectionMatrix(ScriptingObjectPtr self, const Matrix4x4f* value) { CameraReceiver(self).SetProjectionMatrix(*value); }
void Camera_get_nonJitteredProjectionMatrix(ScriptingObjectPtr self, Matrix4x4f* out) { *out = CameraReceiver(self).GetNonJitteredProjectionMatrix(); }
void Camera_set_nonJitteredProjectionMatrix(ScriptingObjectPtr self, const Matrix4x4f* value) { CameraReceiver(self).SetNonJitteredProjectionMatrix(*value); }
void Camera_get_worldToCameraMatrix(ScriptingObjectPtr self, Matrix4x4f* out) { *out = CameraReceiver(self).GetWorldToCameraMatrix(); }
void Camera_set_worldToCameraMatrix(ScriptingObjectPtr self, const Matrix4x4f* value) { CameraReceiver(self).SetWorldToCameraMatrix(*value); }
void Camera_get_cameraToWorldMatrix(ScriptingObjectPtr self, Matrix4x4f* out) { CameraReceiver(self).GetCameraToWorldMatrix(*out); }
void Camera_get_cullingMatrix(ScriptingObjectPtr self, Matrix4x4f* out) { *out = CameraReceiver(self).GetCullingMatrix(); }
void Camera_set_cullingMatrix(ScriptingObjectPtr self, const Matrix4x4f* value) { CameraReceiver(self).SetCullingMatrix(*value); }
void Camera_get_previousViewProjectionMatrix(ScriptingObjectPtr self, Matrix4x4f* out) { *out = CameraReceiver(self).GetPreviousViewProjectionMatrix(); }

void Camera_WorldToScreenPoint(ScriptingObjectPtr self, const Vector3f* position, Vector3f* out) { *out = CameraReceiver(self).WorldToScreenPoint(*position); }
void Camera_WorldToViewportPoint(ScriptingObjectPtr self, const Vector3f* position, Vector3f* out) { *out = CameraReceiver(self).WorldToViewportPoint(*position); }
void Camera_ViewportToWorldPoint(ScriptingObjectPtr self, const Vector3f* position, Vector3f* out) { *out = CameraReceiver(self).ViewportToWorldPoint(*position); }
void Camera_ScreenToWorldPoint(ScriptingObjectPtr self, const Vector3f* position, Vector3f* out) { *out = CameraReceiver(self).ScreenToWorldPoint(*position); }
void Camera_ScreenToViewportPoint(ScriptingObjectPtr self, const Vector3f* position, Vector3f* out) { *out = CameraReceiver(self).ScreenToViewportPoint(*position); }
void Camera_ViewportToScreenPoint(ScriptingObjectPtr self, const Vector3f* position, Vector3f* out) { *out = CameraReceiver(self).ViewportToScreenPoint(*position); }

// Only x and y of the position are used; z is ignored. The ray is copied field by field into
// ScriptRay, so the native CameraRay can change its layout without affecting scripts.
void Camera_ScreenPointToRay(ScriptingObjectPtr self, const Vector3f* position, ScriptRay* out)
{
    const CameraRay ray = CameraReceiver(self).ScreenPointToRay(position->x, position->y);
    *out = ScriptRay{ray.origin, ray.direction};
}

// Same as Camera_ScreenPointToRay except that x and y are viewport coordinates; z is ignored here
// too.
void Camera_ViewportPointToRay(ScriptingObjectPtr self, const Vector3f* position, ScriptRay* out)
{
    const CameraRay ray = CameraReceiver(self).ViewportPointToRay(position->x, position->y);
    *out = ScriptRay{ray.origin, ray.direction};
}

// A scene crosses as its handle; a handle no loaded scene has stores none.
void Camera_get_scene(ScriptingObjectPtr self, int32_t* out) { *out = CameraReceiver(self).GetScene(); }
void Camera_set_scene(ScriptingObjectPtr self, const int32_t* handle)
{
    // Comes before the scene lookup, so a null camera raises whether or not the handle is known.
    Camera& camera = CameraReceiver(self);
    SceneManager* manager = GetSceneManagerPtr();
    // Without a scene manager the lookup is skipped, and the camera ends up with no scene, just as
    // for an unknown handle.
    Scene* scene = manager != nullptr ? manager->GetSceneByHandle(*handle) : nullptr;
    camera.SetScene(scene != nullptr ? scene->GetHandle() : kInstanceIDNone);
}

// ---- Stereo ---------------------------------------------------------------------------------------

bool IsEye(int32_t eye) { return eye == 0 || eye == 1; }

// An eye other than 0 or 1 is dropped silently, but only after the receiver is resolved, so a null
// camera still raises. The matching getter treats such an eye differently and falls back to the
// mono matrix.
void Camera_SetStereoViewMatrix(ScriptingObjectPtr self, int32_t eye, const Matrix4x4f* matrix)
{
    Camera& camera = CameraReceiver(self);
    // Keeps an arbitrary script integer from being used as an index for the per-eye matrices.
    if (IsEye(eye))
        camera.SetStereoViewMatrix(eye, *matrix);
}

// Follows the same rule as Camera_SetStereoViewMatrix: a null camera raises, an unknown eye
// changes nothing.
void Camera_SetStereoProjectionMatrix(ScriptingObjectPtr self, int32_t eye, const Matrix4x4f* matrix)
{
    Camera& camera = CameraReceiver(self);
    if (IsEye(eye))
        camera.SetStereoProjectionMatrix(eye, *matrix);
}

// Sets both eyes in one call. The indices are constants here, so no eye test is needed; 0 is left
// and 1 is right, the order the array getters also use.
void Camera_SetStereoViewMatrices(ScriptingObjectPtr self, const Matrix4x4f* left, const Matrix4x4f* right)
{
    Camera& camera = CameraReceiver(self);
    camera.SetStereoViewMatrix(0, *left);
    camera.SetStereoViewMatrix(1, *right);
}

// The projection counterpart, with the same left 0 and right 1 convention.
void Camera_SetStereoProjectionMatrices(ScriptingObjectPtr self, const Matrix4x4f* left, const Matrix4x4f* right)
{
    Camera& camera = CameraReceiver(self);
    camera.SetStereoProjectionMatrix(0, *left);
    camera.SetStereoProjectionMatrix(1, *right);
}

// An eye outside left and right reads the mono matrix rather than past the per-eye arrays.
void Camera_GetStereoViewMatrix(ScriptingObjectPtr self, int32_t eye, Matrix4x4f* out)
{
    Camera& camera = CameraReceiver(self);
    *out = IsEye(eye) ? camera.GetStereoViewMatrix(eye) : camera.GetWorldToCameraMatrix();
}

void Camera_GetStereoProjectionMatrix(ScriptingObjectPtr self, int32_t eye, Matrix4x4f* out)
{
    // Resolved on its own line because either branch of the fallback below needs the camera.
    Camera& camera = CameraReceiver(self);
    *out = IsEye(eye) ? camera.GetStereoProjectionMatrix(eye) : camera.GetProjectionMatrix();
}

// Builds the script array that both stereo getters return, left at index 0 and right at index 1.
// Matrices are values, so they are written straight into the array's storage instead of being
// stored as references.
ScriptingArrayPtr MatrixPair(const Matrix4x4f& left, const Matrix4x4f& right)
{
    // The element size given here must be the one used to address the elements below; a mismatch
    // would place the second matrix at the wrong offset.
    ScriptingArrayPtr array = CreateScriptingArray(GetCoreScriptingClasses().Class(kCoreMatrix4x4), int32_t(sizeof(Matrix4x4f)), 2);
    *static_cast<Matrix4x4f*>(GetScriptingArrayElementPtr(array, 0, int32_t(sizeof(Matrix4x4f)))) = left;
    *static_cast<Matrix4x4f*>(GetScriptingArrayElementPtr(array, 1, int32_t(sizeof(Matrix4x4f)))) = right;
    return array;
}

ScriptingArrayPtr Camera_GetStereoViewMatrices(ScriptingObjectPtr self)
{
    Camera& camera = CameraReceiver(self);
    // Held as a local copy, so fetching the right eye's matrix cannot disturb the left one before
    // both are written.
    const Matrix4x4f left = camera.GetStereoViewMatrix(0);
    return MatrixPair(left, camera.GetStereoViewMatrix(1));
}

ScriptingArrayPtr Camera_GetStereoProjectionMatrices(ScriptingObjectPtr self)
{
    Camera& camera = CameraReceiver(self);
    // Copied for the same reason as in Camera_GetStereoViewMatrices.
    const Matrix4x4f left = camera.GetStereoProjectionMatrix(0);
    return MatrixPair(left, camera.GetStereoProjectionMatrix(1));
}

// ---- Layer cull distances, corners and the oblique projection -------------------------------------

ScriptingArrayPtr Camera_get_layerCullDistances(ScriptingObjectPtr self)
{
    Camera& camera = CameraReceiver(self);
    // The class is the script's single-precision float and 4 is its size in bytes; the block copy
    // below relies on the elements being packed floats.
    ScriptingArrayPtr array = CreateScriptingArray(reinterpret_cast<ScriptingClassPtr>(g_ScriptingRuntime.mono_get_single_class()), 4, kCameraLayerCount);
    // Copies all 32 distances at once, 128 bytes. The script gets its own array, so editing it
    // does not change the camera until it is assigned back.
    memcpy(GetScriptingArrayElementPtr(array, 0, 4), camera.GetLayerCullDistances(), sizeof(float) * kCameraLayerCount);
    return array;
}

void Camera_set_layerCullDistances(ScriptingObjectPtr self, ScriptingArrayPtr distances)
{
    // Both array checks come before the receiver, so a bad array reports its own error even when
    // the camera is null as well.
    if (distances == nullptr)
        RaiseNullReferenceException("(null)");
    // The length must match exactly because the camera is handed a bare pointer with no count;
    // with 31 elements it would read past the end of the script's array.
    if (GetScriptingArrayLength(distances) != kCameraLayerCount)
        RaiseTovanException(" Array needs to contain exactly 32 floats for layerCullDistances.");
    CameraReceiver(self).SetLayerCullDistances(static_cast<const float*>(GetScriptingArrayElementPtr(distances, 0, 4)));
}

// The four corners are written into the script's array: a shorter one is refused instead of
// written past its end.
void Camera_CalculateFrustumCornersInternal(ScriptingObjectPtr self, const Rectf* viewport, float z, int32_t eye, ScriptingArrayPtr corners)
{
    // The array is checked ahead of the camera, so with both null it is the array's error that the
    // script sees.
    if (corners == nullptr)
        RaiseNullReferenceException("(null)");
    // A minimum, not an exact length: arrays with more than four elements are accepted.
    if (GetScriptingArrayLength(corners) < 4)
        RaiseArgumentException("outCorners minimum size is 4");
    Camera& camera = CameraReceiver(self);
    // Any other number is replaced by the mono eye instead of being refused, so an eye of 7 gives
    // the corners of the mono view.
    if (eye != 0 && eye != 1 && eye != kCameraEyeMono)
        eye = kCameraEyeMono;
    // The corners go directly into the script's array, so there is no result to allocate or copy
    // back.
    camera.CalculateFrustumCorners(*viewport, z, eye, static_cast<Vector3f*>(GetScriptingArrayElementPtr(corners, 0, int32_t(sizeof(Vector3f)))));
}

// Works from the camera's current projection and only returns the result; the camera keeps its
// matrix until the script assigns the new one. The plane pointer must address four consecutive
// floats.
void Camera_CalculateObliqueMatrix(ScriptingObjectPtr self, const float* clipPlane, Matrix4x4f* out)
{
    Camera& camera = CameraReceiver(self);
    *out = CalculateObliqueProjection(camera.GetProjectionMatrix(), clipPlane);
}

ScriptingArrayPtr Camera_GetCameraBufferWarnings(ScriptingObjectPtr self)
{
    // Resolved before the temporary list exists, because a raise would skip the list's destructor.
    Camera& camera = CameraReceiver(self);
    dynamic_array<core::string> warnings(kMemTempAlloc);
    camera.GetCameraBufferWarnings(warnings);
    // Elements are references to strings, hence the pointer-sized element. Without warnings the
    // script receives an empty array, not null.
    ScriptingArrayPtr array = CreateScriptingArray(reinterpret_cast<ScriptingClassPtr>(g_ScriptingRuntime.mono_get_string_class()), int32_t(sizeof(void*)), int32_t(warnings.size()));
    // Strings are objects, so each one is created and stored through the array helper, unlike the
    // raw value writes in MatrixPair.
    for (size_t i = 0; i < warnings.size(); ++i)
        SetScriptingArrayStringElement(array, int32_t(i), CreateScriptingString(warnings[i].c_str()));
    return array;
}

// ---- Command buffers ------------------------------------------------------------------------------

// An event outside the camera's lists is refused before anything is read or written.
void CheckCameraEvent(Camera& camera, int32_t event)
{
    const RenderEventsContext* context = GetCameraRenderEvents(camera);
    // A camera that has no event context yet is checked against the fixed event count, so the
    // range test still works before any buffer has been attached.
    const int32_t count = context != nullptr ? context->GetEventCount() : kCameraRenderEventCount;
    // Valid events run from 0 to count - 1: with a count of 20, event 19 passes while 20 and -1
    // raise. The raise does not return, so callers can use the event without testing it again.
    if (event < 0 || event >= count)
        RaiseArgumentException("Camera event %d is outside the camera's %d events", event, count);
}

// The order is buffer, camera, event: when several arguments are bad, the script sees the error of
// the first one in that order. The camera's lists are touched only after all three have passed.
void Camera_AddCommandBuffer(ScriptingObjectPtr self, int32_t event, ScriptingObjectPtr buffer)
{
    RenderingCommandBuffer& native = CommandBufferArgument(buffer);
    Camera& camera = CameraReceiver(self);
    CheckCameraEvent(camera, event);
    CameraAddCommandBuffer(camera, event, &native);
}

// Keeps the same order of checks as Camera_AddCommandBuffer, so both calls report the same error
// for the same bad arguments.
void Camera_RemoveCommandBuffer(ScriptingObjectPtr self, int32_t event, ScriptingObjectPtr buffer)
{
    RenderingCommandBuffer& native = CommandBufferArgument(buffer);
    Camera& camera = CameraReceiver(self);
    CheckCameraEvent(camera, event);
    CameraRemoveCommandBuffer(camera, event, &native);
}

// Has no buffer argument, so the receiver is resolved first and the event is then checked against
// that camera.
void Camera_RemoveCommandBuffers(ScriptingObjectPtr self, int32_t event)
{
    Camera& camera = CameraReceiver(self);
    CheckCameraEvent(camera, event);
    CameraRemoveCommandBuffers(camera, event);
}

// Covers all events, so there is no event number to check and only a null camera can be refused
// here.
void Camera_RemoveAllCommandBuffers(ScriptingObjectPtr self) { CameraRemoveAllCommandBuffers(CameraReceiver(self)); }

// Each element is a new script buffer that owns the reference taken for it.
ScriptingArrayPtr Camera_GetCommandBuffers(ScriptingObjectPtr self, int32_t event)
{
    Camera& camera = CameraReceiver(self);
    CheckCameraEvent(camera, event);
    // Created only after both checks that can raise, so a refused call leaves no temporary list
    // behind.
    dynamic_array<RenderingCommandBuffer*> buffers(kMemTempAlloc);
    CameraGetCommandBuffers(camera, event, buffers);
    return CreateScriptCommandBufferArray(buffers);
}

// ---- Ray queries ----------------------------------------------------------------------------------

// The physics query itself is not offered by the raycast service yet: an accepted ray finds
// nothing.
ScriptingObjectPtr Camera_RaycastTry(ScriptingObjectPtr self, const ScriptRay* ray, float distance)
{
    // Without a raycast service the call returns null at once.
    RaycastInterface* raycast = GetRaycastInterface();
    // Stands before the receiver, so a missing service or an unusable ray gives null even for a
    // null camera; only a ray worth casting makes a null camera raise.
    if (raycast == nullptr || !IsCameraRayQueryAccepted(ray->direction, distance))
        return nullptr;
    Camera& camera = CameraReceiver(self);
    // Both masks are read from the camera at the time of the call, so a changed culling or event
    // mask applies to the next query.
    GameObject* hit = RaycastFromCamera(*raycast, camera.GetCullingMask(), camera.GetEventMask(), ray->origin, ray->direction, distance);
    return hit != nullptr ? GetScriptingWrapper(hit) : nullptr;
}

// Null without the 2D module.
ScriptingObjectPtr Camera_RaycastTry2D(ScriptingObjectPtr self, const ScriptRay* ray, float distance)
{
    // The module is looked up on each call and not cached, so the answer follows whether it is
    // present at that moment.
    Physics2DModuleInterface* physics2D = GetPhysics2DInterface();
    // Same order as the 3D call: a missing module or a refused ray returns null before the camera
    // is looked at.
    if (physics2D == nullptr || !IsCameraRayQueryAccepted(ray->direction, distance))
        return nullptr;
    Camera& camera = CameraReceiver(self);
    GameObject* hit = RaycastFromCamera2D(*physics2D, camera.GetCullingMask(), camera.GetEventMask(), ray->origin, ray->direction, distance);
    return hit != nullptr ? GetScriptingWrapper(hit) : nullptr;
}

// ---- Explicit target buffers -----------------------------------------------------------------------

// A script keeps its RenderBuffers as long as it likes: each is resolved through its render
// texture and refused, with the targets unchanged, when it no longer names a live surface.
void SetCameraTargetBuffers(Camera& camera, const ScriptRenderBuffer* colors, int32_t count, const ScriptRenderBuffer& depth)
{
    // Needed to resolve the buffers, since resolving takes the device as well as the buffer.
    GfxDevice& device = GetGfxDevice();
    // Fixed stack arrays, so the count must lie between 1 and kMaxColorRenderTargets. It is not
    // tested again here; both callers guarantee it.
    ResolvedRenderBuffer resolved[kMaxColorRenderTargets];
    RenderSurfaceHandle surfaces[kMaxColorRenderTargets];
    RenderTexture* owners[kMaxColorRenderTargets];
    for (int32_t i = 0; i < count; ++i)
        resolved[i] = ResolveRenderBuffer(colors[i], device);
    // Everything is resolved before anything is checked, so the check sees the whole set and the
    // camera is not left with part of it.
    const ResolvedRenderBuffer resolvedDepth = ResolveRenderBuffer(depth, device);
    // A non-null result is the reason for refusal, and it is handled before the camera is touched.
    if (const char* refusal = CheckCameraTargetBuffers(resolved, count, resolvedDepth))
    {
        // Logged against the camera's instance ID instead of being raised, so the script carries
        // on with the previous targets in place.
        ErrorStringObject(refusal, camera.GetInstanceID());
        return;
    }
    // Splits the accepted colors into parallel arrays, the form SetTargetBuffers takes; index i
    // names the same buffer in both.
    for (int32_t i = 0; i < count; ++i)
    {
        surfaces[i] = resolved[i].surface;
        owners[i] = resolved[i].owner;
    }
    // The only step that changes the camera. Owners are passed for the colors alone, while depth
    // goes in as just its surface.
    camera.SetTargetBuffers(count, surfaces, resolvedDepth.surface, owners);
}

// The single-color form treats its pointer as an array of one, which meets the count rule of
// SetCameraTargetBuffers.
void Camera_SetTargetBuffersImpl(ScriptingObjectPtr self, const ScriptRenderBuffer* color, const ScriptRenderBuffer* depth)
{
    Camera& camera = CameraReceiver(self);
    // Checked after the receiver, so a null camera is reported ahead of a null buffer. Both must
    // pass before they are dereferenced below.
    RaiseNullReferenceIfNull(color);
    RaiseNullReferenceIfNull(depth);
    SetCameraTargetBuffers(camera, color, 1, *depth);
}

void Camera_SetTargetBuffersMRTImpl(ScriptingObjectPtr self, ScriptingArrayPtr colors, const ScriptRenderBuffer* depth)
{
    // The count is checked first, also for a null camera.
    const int32_t count = colors != nullptr ? GetScriptingArrayLength(colors) : 0;
    // A null array counts as zero and takes this path too. The upper limit protects the fixed
    // arrays in SetCameraTargetBuffers from being overrun.
    if (count < 1 || count > kMaxColorRenderTargets)
    {
        // This is logged, not raised, so a wrong count leaves the targets unchanged and the script
        // continues.
        ErrorString("Invalid color buffer count for SetTargetBuffers");
        return;
    }
    // Reached only with a valid count, so a null camera raises here but not when the array was
    // already refused.
    Camera& camera = CameraReceiver(self);
    RaiseNullReferenceIfNull(depth);
    // The script's structs are read in place as a contiguous native array, so ScriptRenderBuffer
    // must have the same size and layout as the script type. The count checked above keeps index 0
    // valid.
    const ScriptRenderBuffer* elements = static_cast<const ScriptRenderBuffer*>(GetScriptingArrayElementPtr(colors, 0, int32_t(sizeof(ScriptRenderBuffer))));
    SetCameraTargetBuffers(camera, elements, count, *depth);
}

// Joins the class prefix and the name into one string at compile time: "get_aspect" becomes
// "TovanEngine.Camera::get_aspect". The cast erases the function's type, so the compiler cannot
// notice a signature that differs from the script's declaration; both sides have to be changed
// together.
#define CAMERA_CALL(name, function) {"TovanEngine.Camera::" name, reinterpret_cast<const void*>(function)}
// Expands to two table entries and therefore needs both a getter and a setter of that name.
// Read-only properties such as pixelWidth are listed with CAMERA_CALL instead.
#define CAMERA_PROPERTY(name) CAMERA_CALL("get_" #name, Camera_get_##name), CAMERA_CALL("set_" #name, Camera_set_##name)
// Binds script names to the functions above; a function without an entry is not reachable from
// scripts. Property accessors that pass their value by pointer are listed under INTERNAL_get_ and
// INTERNAL_set_ names, and the two hdr entries point at the allowHDR functions. The pair of nulls
// closes the table, so new entries go before it.
const InternalCallEntry kCameraCalls[] = {
    CAMERA_PROPERTY(fieldOfView),
    CAMERA_PROPERTY(nearClipPlane),
    CAMERA_PROPERTY(farClipPlane),
    CAMERA_PROPERTY(aspect),
    CAMERA_PROPERTY(depth),
    CAMERA_PROPERTY(orthographic),
    CAMERA_PROPERTY(orthographicSize),
    CAMERA_PROPERTY(cullingMask),
    CAMERA_PROPERTY(eventMask),
    CAMERA_PROPERTY(clearFlags),
    CAMERA_PROPERTY(depthTextureMode),
    CAMERA_PROPERTY(targetDisplay),
    CAMERA_PROPERTY(stereoTargetEye),
    CAMERA_PROPERTY(allowHDR),
    CAMERA_CALL("get_hdr", Camera_get_allowHDR),
    CAMERA_CALL("set_hdr", Camera_set_allowHDR),
    CAMERA_PROPERTY(allowMSAA),
    CAMERA_PROPERTY(forceIntoRenderTexture),
    CAMERA_PROPERTY(useOcclusionCulling),
    CAMERA_PROPERTY(cameraType),
    CAMERA_PROPERTY(renderingPath),
    CAMERA_CALL("get_actualRenderingPath", Camera_get_actualRenderingPath),
    CAMERA_PROPERTY(opaqueSortMode),
    CAMERA_PROPERTY(transparencySortMode),
    CAMERA_PROPERTY(clearStencilAfterLightingPass),
    CAMERA_PROPERTY(layerCullSpherical),
    CAMERA_PROPERTY(stereoConvergence),
    CAMERA_PROPERTY(stereoSeparation),
    CAMERA_PROPERTY(stereoMirrorMode),
    CAMERA_PROPERTY(useJitteredProjectionMatrixForTransparentRendering),
    CAMERA_PROPERTY(targetTexture),
    CAMERA_PROPERTY(layerCullDistances),
    CAMERA_CALL("get_stereoEnabled", Camera_get_stereoEnabled),
    CAMERA_CALL("get_stereoActiveEye", Camera_get_stereoActiveEye),
    CAMERA_CALL("get_pixelWidth", Camera_get_pixelWidth),
    CAMERA_CALL("get_pixelHeight", Camera_get_pixelHeight),
    CAMERA_CALL("get_areVRStereoViewMatricesWithinSingleCullTolerance", Camera_get_areVRStereoViewMatricesWithinSingleCullTolerance),
    CAMERA_CALL("get_commandBufferCount", Camera_get_commandBufferCount),
    CAMERA_CALL("get_activeTexture", Camera_get_activeTexture),
    CAMERA_CALL("get_PreviewCullingLayer", Camera_get_PreviewCullingLayer),
    CAMERA_CALL("get_main", Camera_get_main),
    CAMERA_CALL("IsFiltered", Camera_IsFiltered),
    CAMERA_CALL("INTERNAL_CALL_ResetAspect", Camera_ResetAspect),
    CAMERA_CALL("INTERNAL_CALL_ResetFieldOfView", Camera_ResetFieldOfView),
    CAMERA_CALL("INTERNAL_CALL_ResetProjectionMatrix", Camera_ResetProjectionMatrix),
    CAMERA_CALL("INTERNAL_CALL_ResetWorldToCameraMatrix", Camera_ResetWorldToCameraMatrix),
    CAMERA_CALL("INTERNAL_CALL_ResetCullingMatrix", Camera_ResetCullingMatrix),
    CAMERA_CALL("ResetTransparencySortSettings", Camera_ResetTransparencySortSettings),
    CAMERA_CALL("ResetStereoViewMatrices", Camera_ResetStereoViewMatrices),
    CAMERA_CALL("ResetStereoProjectionMatrices", Camera_ResetStereoProjectionMatrices),
    CAMERA_CALL("INTERNAL_get_backgroundColor", Camera_get_backgroundColor),
    CAMERA_CALL("INTERNAL_set_backgroundColor", Camera_set_backgroundColor),
    CAMERA_CALL("INTERNAL_get_rect", Camera_get_rect),
    CAMERA_CALL("INTERNAL_set_rect", Camera_set_rect),
    CAMERA_CALL("INTERNAL_get_pixelRect", Camera_get_pixelRect),
    CAMERA_CALL("INTERNAL_set_pixelRect", Camera_set_pixelRect),
    CAMERA_CALL("INTERNAL_get_velocity", Camera_get_velocity),
    CAMERA_CALL("INTERNAL_get_scene", Camera_get_scene),
    CAMERA_CALL("INTERNAL_set_scene", Camera_set_scene),
    CAMERA_CALL("INTERNAL_get_transparencySortAxis", Camera_get_transparencySortAxis),
    CAMERA_CALL("INTERNAL_set_transparencySortAxis", Camera_set_transparencySortAxis),
    CAMERA_CALL("INTERNAL_get_projectionMatrix", Camera_get_projectionMatrix),
    CAMERA_CALL("INTERNAL_set_projectionMatrix", Camera_set_projectionMatrix),
    CAMERA_CALL("INTERNAL_get_nonJitteredProjectionMatrix", Camera_get_nonJitteredProjectionMatrix),
    CAMERA_CALL("INTERNAL_set_nonJitteredProjectionMatrix", Camera_set_nonJitteredProjectionMatrix),
    CAMERA_CALL("INTERNAL_get_worldToCameraMatrix", Camera_get_worldToCameraMatrix),
    CAMERA_CALL("INTERNAL_set_worldToCameraMatrix", Camera_set_worldToCameraMatrix),
    CAMERA_CALL("INTERNAL_get_cameraToWorldMatrix", Camera_get_cameraToWorldMatrix),
    CAMERA_CALL("INTERNAL_get_cullingMatrix", Camera_get_cullingMatrix),
    CAMERA_CALL("INTERNAL_set_cullingMatrix", Camera_set_cullingMatrix),
    CAMERA_CALL("INTERNAL_get_previousViewProjectionMatrix", Camera_get_previousViewProjectionMatrix),
    CAMERA_CALL("INTERNAL_CALL_WorldToScreenPoint", Camera_WorldToScreenPoint),
    CAMERA_CALL("INTERNAL_CALL_WorldToViewportPoint", Camera_WorldToViewportPoint),
    CAMERA_CALL("INTERNAL_CALL_ViewportToWorldPoint", Camera_ViewportToWorldPoint),
    CAMERA_CALL("INTERNAL_CALL_ScreenToWorldPoint", Camera_ScreenToWorldPoint),
    CAMERA_CALL("INTERNAL_CALL_ScreenToViewportPoint", Camera_ScreenToViewportPoint),
    CAMERA_CALL("INTERNAL_CALL_ViewportToScreenPoint", Camera_ViewportToScreenPoint),
    CAMERA_CALL("INTERNAL_CALL_ScreenPointToRay", Camera_ScreenPointToRay),
    CAMERA_CALL("INTERNAL_CALL_ViewportPointToRay", Camera_ViewportPointToRay),
    CAMERA_CALL("INTERNAL_CALL_SetStereoViewMatrix", Camera_SetStereoViewMatrix),
    CAMERA_CALL("INTERNAL_CALL_SetStereoProjectionMatrix", Camera_SetStereoProjectionMatrix),
    CAMERA_CALL("INTERNAL_CALL_SetStereoViewMatrices", Camera_SetStereoViewMatrices),
    CAMERA_CALL("INTERNAL_CALL_SetStereoProjectionMatrices", Camera_SetStereoProjectionMatrices),
    CAMERA_CALL("INTERNAL_CALL_GetStereoViewMatrix", Camera_GetStereoViewMatrix),
    CAMERA_CALL("INTERNAL_CALL_GetStereoProjectionMatrix", Camera_GetStereoProjectionMatrix),
    CAMERA_CALL("GetStereoViewMatrices", Camera_GetStereoViewMatrices),
    CAMERA_CALL("GetStereoProjectionMatrices", Camera_GetStereoProjectionMatrices),
    CAMERA_CALL("INTERNAL_CALL_CalculateFrustumCornersInternal", Camera_CalculateFrustumCornersInternal),
    CAMERA_CALL("INTERNAL_CALL_CalculateObliqueMatrix", Camera_CalculateObliqueMatrix),
    CAMERA_CALL("GetCameraBufferWarnings", Camera_GetCameraBufferWarnings),
    CAMERA_CALL("AddCommandBuffer", Camera_AddCommandBuffer),
    CAMERA_CALL("RemoveCommandBuffer", Camera_RemoveCommandBuffer),
    CAMERA_CALL("RemoveCommandBuffers", Camera_RemoveCommandBuffers),
    CAMERA_CALL("RemoveAllCommandBuffers", Camera_RemoveAllCommandBuffers),
    CAMERA_CALL("GetCommandBuffers", Camera_GetCommandBuffers),
    CAMERA_CALL("INTERNAL_CALL_RaycastTry", Camera_RaycastTry),
    CAMERA_CALL("INTERNAL_CALL_RaycastTry2D", Camera_RaycastTry2D),
    CAMERA_CALL("SetTargetBuffersImpl", Camera_SetTargetBuffersImpl),
    CAMERA_CALL("SetTargetBuffersMRTImpl", Camera_SetTargetBuffersMRTImpl),
    {nullptr, nullptr},
};
#undef CAMERA_PROPERTY
#undef CAMERA_CALL
}

// The table has internal linkage, so this function is the way for the rest of the engine to
// register it.
void RegisterCameraBindings()
{
    // Must have run before a script makes its first camera call, since the names are bound to
    // their native functions here.
    RegisterInternalCallBlock(kCameraCalls);
}

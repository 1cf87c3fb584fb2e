// Screen-space placement: a root canvas in overlay or camera mode does not keep the RectTransform
// it was given; it covers the screen (overlay) or its camera's view at the plane distance, in
// canvas units of pixels divided by the scale factor. Every write compares first, so a canvas at
// rest writes nothing and sends no change notification.
#include "Modules/UI/Canvas.h"
#include <cmath>
#include "Modules/UI/CanvasPlacement.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Settings/ScreenManager.h"

namespace
{
const float kOverlayZTolerance = 0.0001f;
// Compared with a squared distance: 1e-8 stands for an offset of 0.0001 units.
const float kAnchoredPositionTolerance = 1e-8f;
const uint32_t kChangedPosition = 1;
const uint32_t kChangedRotation = 2;
const uint32_t kChangedScale = 8;

Vector3f IntoParentSpace(Transform& t, const Vector3f& world)
{
    // Without a parent, local space is world space.
    Transform* parent = t.GetParent();
    return parent != nullptr ? parent->InverseTransformPoint(world) : world;
}

// World units per pixel at the plane distance of a camera canvas.
double UnitsPerPixel(Camera& camera, float planeDistance, float height)
{
    // An empty viewport would divide by zero; one unit per pixel stands in.
    if (height == 0.0f)
        return 1.0;
    // The orthographic size is half the view's height: size 5 over 1000 pixels gives 0.01 units
    // per pixel.
    if (camera.GetOrthographic())
        return 2.0 * double(camera.GetOrthographicSize()) / double(height);
    // Half the vertical field of view, in radians. With 90 degrees, distance 100 and 1000 pixels,
    // the result is 2 * 100 * tan(45°) / 1000 = 0.2 units per pixel.
    const double fovRadians = double(camera.GetFov()) * 0.5 / 360.0 * 2.0 * M_PI;
    return 2.0 * double(planeDistance) * std::tan(fovRadians) / double(height);
}

bool SameScale(const Vector3f& scale, float s)
{
    return scale.x == s && scale.y == s && scale.z == s;
}
} // namespace

Vector2f GetDisplaySize(int32_t display)
{
    ScreenManager* screen = GetScreenManagerPtr();
    if (screen == nullptr)
        return Vector2f(0.0f, 0.0f);
    // Displays the table does not know take the screen's size.
    if (display > 0)
    {
        const Rectf rect = screen->GetDisplayRect(display);
        if (rect.width > 0.0f || rect.height > 0.0f)
            return Vector2f(rect.width, rect.height);
    }
    return Vector2f(float(screen->GetWidth()), float(screen->GetHeight()));
}

// Places a canvas that has no parent canvas and is in overlay or camera mode, then passes on to
// the nested canvases in either case. The setters that skip notification leave their change bits
// in one mask, so listeners hear of those writes in a single call at the end.
void Canvas::DriveRectTransform(bool alignWithCamera)
{
    RectTransform* rt = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<RectTransform>() : nullptr;
    if (m_RenderMode != kRenderModeWorld && m_ParentCanvas == nullptr && rt != nullptr)
    {
        uint32_t changes = 0;
        if (m_RenderMode == kRenderModeOverlay)
        {
            const Vector3f world = rt->GetPosition();
            if (std::fabs(world.z) > kOverlayZTolerance)
            {
                // Only z is pulled back to the screen plane; the world x and y stay until the
                // placement below.
                rt->SetLocalPositionWithoutNotification(IntoParentSpace(*rt, Vector3f(world.x, world.y, 0.0f)));
                changes |= kChangedPosition;
            }
        }
        // With both anchors on one point, the size delta is the rect's size itself, whatever the
        // parent's size.
        rt->SetAnchorMin(Vector2f(0.0f, 0.0f));
        rt->SetAnchorMax(Vector2f(0.0f, 0.0f));
        rt->SetPivot(Vector2f(0.5f, 0.5f));

        const bool cameraMode = GetRenderMode() == kRenderModeCamera;
        Vector2f size;
        float s = m_ScaleFactor;
        if (cameraMode)
        {
            // The camera is used without a null test, so camera mode must not be reported here
            // unless a camera is set.
            Camera& camera = *GetWorldCameraPtr();
            const Rectf viewport = camera.GetScreenViewportRect();
            size = Vector2f(viewport.width, viewport.height);
            s = float(UnitsPerPixel(camera, m_PlaneDistance, viewport.height) * double(m_ScaleFactor));
        }
        else
            size = GetDisplaySize(m_TargetDisplay);
        // Size and scale cancel out to the camera's view. For 1000 pixels at 0.2 units each and
        // scale factor 2, the height is 500 canvas units and s is 0.4, which makes 200 world
        // units. The scale factor must not be 0.
        rt->SetSizeDelta(Vector2f(size.x / m_ScaleFactor, size.y / m_ScaleFactor));

        if (cameraMode)
        {
            if (!SameScale(rt->GetLocalScale(), s))
            {
                rt->SetLocalScaleWithoutNotification(Vector3f(s, s, s));
                changes |= kChangedScale;
            }
            if (alignWithCamera)
                AlignWithCamera(changes);
        }
        else
        {
            // The z a canvas keeps within the tolerance of the screen plane stays.
            const Vector3f target(size.x * 0.5f, size.y * 0.5f, rt->GetPosition().z);
            const Vector3f localTarget = IntoParentSpace(*rt, target);
            const Vector2f anchored = rt->GetAnchoredPosition();
            const float dx = anchored.x - localTarget.x, dy = anchored.y - localTarget.y;
            if (dx * dx + dy * dy > kAnchoredPositionTolerance)
                rt->SetAnchoredPosition(Vector2f(localTarget.x, localTarget.y));
            // The change bits are worked out before the position and rotation are written;
            // afterwards those comparisons would find no difference.
            if (!SameScale(rt->GetLocalScale(), s))
                changes |= kChangedScale;
            if (!(rt->GetRotation() == Quaternionf::Identity()))
                changes |= kChangedRotation;
            const Vector3f position = rt->GetPosition();
            if (!(position.x == target.x && position.y == target.y && position.z == target.z))
                changes |= kChangedPosition;
            rt->SetPositionAndRotationWithoutNotification(target, Quaternionf::Identity());
            // The world scale s: the local scale divides out whatever scale the parent has.
            Vector3f local(s, s, s);
            if (Transform* parent = rt->GetParent())
            {
                const Vector3f parentScale = parent->GetLossyScale();
                // For s 2 under a parent scaled by 4 the local scale is 0.5. An axis on which the
                // parent's scale is 0 takes s itself, avoiding the division.
                local = Vector3f(parentScale.x != 0.0f ? s / parentScale.x : s, parentScale.y != 0.0f ? s / parentScale.y : s,
                                 parentScale.z != 0.0f ? s / parentScale.z : s);
            }
            // SameScale compares against one number, so a local scale with unequal axes is written
            // without being compared.
            if (!SameScale(rt->GetLocalScale(), local.x) || local.x != local.y || local.y != local.z)
                rt->SetLocalScaleWithoutNotification(local);
        }
        if (changes != 0)
            rt->NotifyTransformChanged(changes);
    }
    for (size_t i = 0; i < m_NestedCanvases.size(); ++i)
        m_NestedCanvases[i]->DriveRectTransform(alignWithCamera);
}

// Puts the canvas on the camera's forward axis at the plane distance, with the camera's rotation.
// An unrotated camera at (0, 0, -10) with distance 100 gives (0, 0, 90). The caller's mask gains a
// bit only for what differs and was written; sending the notification is left to the caller.
void Canvas::AlignWithCamera(uint32_t& changeBits)
{
    Transform* rt = GetTransformPtr();
    Camera* camera = GetWorldCameraPtr();
    if (rt == nullptr || camera == nullptr || camera->GetGameObjectPtr() == nullptr)
        return;
    Transform* cam = camera->GetGameObject().QueryTransform();
    // A canvas that holds its own camera would chase itself.
    if (cam == nullptr || cam == rt || cam->IsChildOf(rt))
        return;
    Vector3f p;
    Quaternionf q;
    cam->GetPositionAndRotation(p, q);
    const Vector3f target = p + RotateVectorByQuaternion(q, Vector3f(0.0f, 0.0f, m_PlaneDistance));
    const Vector3f position = rt->GetPosition();
    if (!(position.x == target.x && position.y == target.y && position.z == target.z))
    {
        rt->SetPositionWithoutNotification(target);
        changeBits |= kChangedPosition;
    }
    if (!(rt->GetRotation() == q))
    {
        rt->SetRotationWithoutNotification(q);
        changeBits |= kChangedRotation;
    }
}

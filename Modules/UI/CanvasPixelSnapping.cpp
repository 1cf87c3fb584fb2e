/*
 * Rounds points and rects to whole pixels of a pixel-perfect canvas, and tests a screen point
 * against a RectTransform. Both adjust functions first build a SnapSpace, which carries a point
 * from the element's space into that of the snapping canvas, rounds x and y there and carries it
 * back; when none can be built, the input comes back unrounded. The hit test uses none of this:
 * without a camera it compares world corners with the point, and with one it casts a ray in the
 * rect's local space.
 */
#include "Modules/UI/CanvasPixelSnapping.h"
#include <cmath>
#include <limits>
#include "Modules/UI/Canvas.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Geometry/RayQueries.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/RectTransform.h"

namespace
{
const float kDegenerateW = 1e-7f;
const float kParallelRay = 0.00001f;

// The space pixels are counted in: the highest canvas up the chain while parents stay pixel perfect.
Canvas& SnappingCanvas(Canvas& canvas)
{
    // The climb stops below the first parent that is not pixel perfect, so nested pixel-perfect
    // canvases round on one shared grid.
    Canvas* c = &canvas;
    while (c->GetParentCanvas() != nullptr && c->GetParentCanvas()->GetPixelPerfect())
        c = c->GetParentCanvas();
    return *c;
}

RectTransform* RectTransformOf(Canvas& canvas)
{
    GameObject* go = canvas.GetGameObjectPtr();
    return go != nullptr ? go->QueryComponent<RectTransform>() : nullptr;
}

Vector3f Project(const Matrix4x4f& m, const Vector3f& p)
{
    float r[4];
    for (int row = 0; row < 4; ++row)
        r[row] = m.Get(row, 0) * p.x + m.Get(row, 1) * p.y + m.Get(row, 2) * p.z + m.Get(row, 3);
    // A w this close to zero has no usable quotient, so the point collapses to the origin instead
    // of turning infinite.
    if (std::fabs(r[3]) <= kDegenerateW)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return Vector3f(r[0] / r[3], r[1] / r[3], r[2] / r[3]);
}

float Snap(float v, float origin, float scale)
{
    // Halves round up. With origin 0 and scale 2, 10.3 becomes floor(20.6 + 0.5) / 2 = 10.5. The
    // scale must not be 0, which MakeSnapSpace refuses.
    return std::floor((v - origin) * scale + 0.5f) / scale + origin;
}

// Element space to snapping-canvas space and back, with what the snap needs.
struct SnapSpace
{
    Matrix4x4f toCanvas;
    Matrix4x4f fromCanvas;
    Vector2f origin;
    float scale;

    Vector3f SnapPoint(const Vector3f& local) const
    {
        Vector3f q = Project(toCanvas, local);
        q.x = Snap(q.x, origin.x, scale);
        q.y = Snap(q.y, origin.y, scale);
        return Project(fromCanvas, q);
    }
};

bool MakeSnapSpace(Transform* element, Canvas* canvas, SnapSpace& out)
{
    if (canvas == nullptr || element == nullptr || canvas->GetRenderMode() == kRenderModeWorld || !canvas->GetPixelPerfect())
        return false;
    out.scale = canvas->GetScaleFactor();
    Canvas& snapping = SnappingCanvas(*canvas);
    RectTransform* space = RectTransformOf(snapping);
    if (out.scale == 0.0f || space == nullptr)
        return false;
    // The product applies right to left: element space to world, then world to the snapping
    // canvas.
    out.toCanvas = space->GetWorldToLocalMatrix();
    out.toCanvas *= element->GetLocalToWorldMatrix();
    // An element flattened by a zero scale has no inverse; identity keeps the way back defined.
    if (!out.toCanvas.InvertGeneral(out.fromCanvas))
        out.fromCanvas.SetIdentity();
    const Rectf& rect = space->GetRect();
    // Pixels count from the rect's corner, not from the pivot. A canvas 101 units wide with a
    // centred pivot has its corner at -50.5, so at scale 1 the grid runs -50.5, -49.5 and so on.
    out.origin = Vector2f(rect.x, rect.y);
    return true;
}

// Even-odd crossings of a horizontal ray from the point towards -x over the quadrilateral.
bool InsideQuad(const Vector2f& p, const Vector3f (&corners)[4])
{
    bool inside = false;
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f& a = corners[i];
        const Vector3f& b = corners[(i + 1) % 4];
        // An edge counts only when exactly one end lies above the point. This skips horizontal
        // edges, so the division below never meets zero, and keeps a shared corner from counting
        // twice.
        if ((a.y > p.y) != (b.y > p.y))
        {
            const float x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
            if (p.x < x)
                inside = !inside;
        }
    }
    return inside;
}
} // namespace

float PointToSegmentDistance(const Vector3f& point, const Vector3f& a, const Vector3f& b)
{
    const Vector3f d = b - a;
    const float dd = Dot(d, d);
    if (dd == 0.0f)
        return Magnitude(point - a);
    // t is 0 at a and 1 at b. For a (0,0), b (10,0) and point (13,4), t is 1.3, so the distance is
    // measured to b and gives 5.
    const float t = Dot(point - a, d) / dd;
    if (t < 0.0f)
        return Magnitude(point - a);
    if (t > 1.0f)
        return Magnitude(point - b);
    return Magnitude(point - (a + d * t));
}

Vector2f PixelAdjustPoint(const Vector2f& point, Transform* element, Canvas* canvas)
{
    SnapSpace space;
    if (!MakeSnapSpace(element, canvas, space))
        return point;
    const Vector3f snapped = space.SnapPoint(Vector3f(point.x, point.y, 0.0f));
    return Vector2f(snapped.x, snapped.y);
}

Rectf PixelAdjustRect(RectTransform* rt, Canvas* canvas)
{
    if (rt == nullptr)
        return Rectf();
    const Rectf rect = rt->GetRect();
    SnapSpace space;
    if (!MakeSnapSpace(rt, canvas, space))
        return rect;
    // Each edge is snapped through its midpoint and gives one coordinate, so the size can change.
    // At scale 1 with origin 0, x 0.3 and width 10.4 give edges 0 and 11.
    const Vector3f left = space.SnapPoint(Vector3f(rect.x, rect.y + rect.height * 0.5f, 0.0f));
    const Vector3f bottom = space.SnapPoint(Vector3f(rect.x + rect.width * 0.5f, rect.y, 0.0f));
    const Vector3f right = space.SnapPoint(Vector3f(rect.x + rect.width, rect.y + rect.height * 0.5f, 0.0f));
    const Vector3f top = space.SnapPoint(Vector3f(rect.x + rect.width * 0.5f, rect.y + rect.height, 0.0f));
    return Rectf(left.x, bottom.y, right.x - left.x, top.y - bottom.y);
}

bool RectangleContainsScreenPoint(const Vector2f& screenPoint, RectTransform* rt, Camera* camera)
{
    if (rt == nullptr)
        return false;
    const Rectf r = rt->GetRect();
    const Vector3f local[4] = {Vector3f(r.x, r.y, 0.0f), Vector3f(r.x, r.y + r.height, 0.0f), Vector3f(r.x + r.width, r.y + r.height, 0.0f),
                               Vector3f(r.x + r.width, r.y, 0.0f)};
    if (camera == nullptr)
    {
        Vector3f world[4];
        for (int i = 0; i < 4; ++i)
        {
            world[i] = rt->TransformPoint(local[i]);
            world[i].z = 0.0f;
        }
        if (InsideQuad(screenPoint, world))
            return true;
        const Vector3f p(screenPoint.x, screenPoint.y, 0.0f);
        float nearest = std::numeric_limits<float>::infinity();
        // The crossing test leaves out points on some edges, so a distance of exactly 0 to an edge
        // also counts as inside.
        for (int i = 0; i < 4; ++i)
            nearest = std::min(nearest, PointToSegmentDistance(p, world[i], world[(i + 1) % 4]));
        return nearest == 0.0f;
    }
    const CameraRay cameraRay = camera->ScreenPointToRay(screenPoint.x, screenPoint.y);
    Vector3f direction = rt->InverseTransformVector(cameraRay.direction);
    const float length = Magnitude(direction);
    // Checked before the division below, which needs a length well away from zero.
    if (length <= kParallelRay)
        return false;
    Ray ray;
    ray.origin = rt->InverseTransformPoint(cameraRay.origin);
    ray.direction = direction * (1.0f / length);
    // The corners run around the rect, so the two triangles share the diagonal 0-2 and cover it
    // whole.
    return IntersectRayTriangle(ray, local[0], local[1], local[2]) || IntersectRayTriangle(ray, local[0], local[2], local[3]);
}

/*
 * Measures triangles and boxes by summing trapezoids under the edges of closed loops, and clips
 * convex polygons against a plane. The perspective forms first copy the points with x and y scaled
 * by a factor of their distance, then hand the copies to the same loop sums, so the caller's
 * points stay unchanged. The clipper classifies the vertices before it writes output, which lets
 * it settle the fully kept and fully removed cases early.
 */
#include "Runtime/Geometry/AreaFunctions.h"
#include <cmath>

namespace
{
const float kPi = 3.1415927f;
const float kOnPlaneTolerance = 0.001f;

// (b.x - a.x)(b.y + a.y): summed over a closed loop, -2 x its counter-clockwise signed area.
inline float Trapezoid(const Vector3f& a, const Vector3f& b) { return (b.x - a.x) * (b.y + a.y); }
inline float Trapezoid(const Vector2f& a, const Vector2f& b) { return (b.x - a.x) * (b.y + a.y); }

float TriangleLoop(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2)
{
    return Trapezoid(p0, p1) + Trapezoid(p1, p2) + Trapezoid(p2, p0);
}

// Takes degrees and returns half the angle in radians: 60 gives 30 / 360 * 2 * pi, about 0.5236.
float HalfAngleRadians(float fieldOfView) { return fieldOfView * 0.5f / 360.0f * 2.0f * kPi; }

// Multiplies in double and rounds to float once; z stays unscaled, as the area sums read only x
// and y.
Vector3f ScaledByDistance(const Vector3f& p, double k) { return Vector3f(float(p.x * k), float(p.y * k), p.z); }

// Scales x and y of each point by the field-of-view form of the perspective factor.
void ScalePerspective(const Vector3f* in, Vector3f* out, int count, float fieldOfView, float nearDistance, float farDistance, float screenScale)
{
    const float half = HalfAngleRadians(fieldOfView);
    const double cot = std::cos(double(half)) / std::sin(double(half));
    // Near and far must differ, since a and b both divide by their difference; the field of view
    // must not be 0, as cot divides by its sine.
    const float a = (farDistance + nearDistance) / (farDistance - nearDistance);
    const float b = 2.0f * nearDistance * farDistance / (farDistance - nearDistance);
    for (int i = 0; i < count; ++i)
    {
        // With a field of view of 90, near 1, far 3 and scale 2, a is 2, b is 3 and cot about 1,
        // so a point at distance 1 gets 1 / 5 * 2 * 0.5 = 0.2.
        const double k = 1.0 / (double(Magnitude(in[i])) * a + b) * cot * screenScale * 0.5;
        out[i] = ScaledByDistance(in[i], k);
    }
}

void ScaleFactors(const Vector3f* in, Vector3f* out, int count, float a, float b, float c)
{
    for (int i = 0; i < count; ++i)
    {
        // The same formula as in ScalePerspective but in float, with c in the place of cot *
        // screenScale * 0.5.
        const float k = 1.0f / (Magnitude(in[i]) * a + b) * c;
        out[i] = Vector3f(in[i].x * k, in[i].y * k, in[i].z);
    }
}

Vector3f Crossing(const Vector3f& a, float distA, const Vector3f& b, float distB)
{
    // The distances must have opposite signs, which keeps the divisor from being zero. Distances
    // -1 and 3 give t = 0.25, a quarter of the way from a to b.
    const float t = distA / (distA - distB);
    return a - (a - b) * t;
}
}

float TriangleArea3D(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2)
{
    return 0.5f * Magnitude(Cross(p1 - p0, p2 - p0));
}

float SignedTriangleArea2D(const Vector2f& p0, const Vector2f& p1, const Vector2f& p2)
{
    return 0.5f * (Trapezoid(p0, p1) + Trapezoid(p1, p2) + Trapezoid(p2, p0));
}

float SignedTriangleArea2D(const Vector3f triangle[3])
{
    return 0.5f * TriangleLoop(triangle[0], triangle[1], triangle[2]);
}

float ProjectedBoxArea(const Vector3f c[8])
{
    // Each row walks around one face, so neighbouring entries differ in a single bit; in plain
    // index order the loop would cross itself and give a wrong area. MinMaxAABB::GetCorners
    // numbers its corners differently (index 2 has both x and y at the maximum), so its output
    // does not fit this table.
    static const int kFaces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 1, 3, 2}, {2, 3, 7, 6}};
    float sum = 0.0f;
    for (const int* f : kFaces)
        sum += std::fabs(Trapezoid(c[f[0]], c[f[1]]) + Trapezoid(c[f[1]], c[f[2]]) + Trapezoid(c[f[2]], c[f[3]]) + Trapezoid(c[f[3]], c[f[0]]));
    // Near and far faces both count: an unscaled unit cube seen straight on gives 0.5 * (2 + 2) =
    // 2, not 1.
    return 0.5f * sum;
}

float PerspectiveBoxScreenArea(const Vector3f corners[8], float fieldOfView, float nearDistance, float farDistance, float screenScale)
{
    Vector3f scaled[8];
    ScalePerspective(corners, scaled, 8, fieldOfView, nearDistance, farDistance, screenScale);
    return ProjectedBoxArea(scaled);
}

float PerspectiveBoxScreenArea(const Vector3f corners[8], float a, float b, float c)
{
    Vector3f scaled[8];
    ScaleFactors(corners, scaled, 8, a, b, c);
    return ProjectedBoxArea(scaled);
}

float PerspectiveTriangleScreenArea(const Vector3f triangle[3], float fieldOfView, float nearDistance, float farDistance, float screenScale)
{
    Vector3f scaled[3];
    ScalePerspective(triangle, scaled, 3, fieldOfView, nearDistance, farDistance, screenScale);
    return std::fabs(0.5f * TriangleLoop(scaled[0], scaled[1], scaled[2]));
}

float PerspectiveTriangleScreenArea(const Vector3f triangle[3], float a, float b, float c)
{
    Vector3f scaled[3];
    ScaleFactors(triangle, scaled, 3, a, b, c);
    return std::fabs(0.5f * TriangleLoop(scaled[0], scaled[1], scaled[2]));
}

float TriangleViewedArea(const Vector3f t[3], const Vector3f& viewpoint, float fieldOfView, float b, float c)
{
    const Vector3f n = Cross(t[0] - t[1], t[1] - t[2]);
    const float ln = Magnitude(n);
    const float doubleArea = Magnitude(Cross(t[1] - t[0], t[2] - t[0]));
    const Vector3f d = viewpoint - (t[0] + t[1] + t[2]) / 3.0f;
    const float ld = Magnitude(d);
    const float s = std::sin(HalfAngleRadians(fieldOfView));
    // Both lengths are divisors, so the triangle needs a non-zero area and the viewpoint must not
    // be its centroid. The absolute cosine below makes both sides of the triangle count alike, and
    // an edge-on triangle gives 0.
    const float cosTheta = Dot(n / ln, d / ld);
    return doubleArea * 0.5f * s * b * c * s * std::fabs(cosTheta) / ld;
}

int ClipPolygonAgainstPlane(int count, const Vector3f* in, const Plane& plane, int8_t* sides, Vector3f* out)
{
    int fronts = 0, behinds = 0;
    for (int i = 0; i < count; ++i)
    {
        const float dist = plane.GetDistanceToPoint(in[i]);
        sides[i] = dist > kOnPlaneTolerance ? 1 : (dist < -kOnPlaneTolerance ? -1 : 0);
        fronts += sides[i] == 1;
        behinds += sides[i] == -1;
    }
    // Tested before the fronts, so a polygon lying wholly on the plane is kept; an empty one also
    // ends here and returns 0.
    if (behinds == 0)
    {
        for (int i = 0; i < count; ++i)
            out[i] = in[i];
        return count;
    }
    // A polygon that only touches the plane from behind is dropped, its on-plane vertices
    // included.
    if (fronts == 0)
        return 0;

    int written = 0;
    // prev starts at the last vertex, so the closing edge is handled first. Distances 1, 1, -1
    // write a crossing, vertex 0, vertex 1 and a second crossing: four vertices from three.
    for (int i = 0, prev = count - 1; i < count; prev = i++)
    {
        if (sides[i] == -1 && sides[prev] == 1)
            out[written++] = Crossing(in[i], plane.GetDistanceToPoint(in[i]), in[prev], plane.GetDistanceToPoint(in[prev]));
        else if (sides[i] == 1 && sides[prev] == -1)
        {
            // Both branches interpolate from the vertex behind the plane, so an edge gives the
            // same point whichever way it is walked. An on-plane vertex needs no crossing, as it
            // is copied itself.
            out[written++] = Crossing(in[prev], plane.GetDistanceToPoint(in[prev]), in[i], plane.GetDistanceToPoint(in[i]));
            out[written++] = in[i];
        }
        else if (sides[i] != -1)
            out[written++] = in[i];
    }
    return written;
}

// Directional shadow cascades for scriptable pipelines, checked against a double-precision
// re-computation written out here step by step: the cascade's sphere, the texel-snapped light
// position, the projection's extents and near plane, and every refusal with its outputs.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ShadowCascades.h"
#include "Runtime/Camera/ShadowCullingInput.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Math/MatrixUtility.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Minimal vector for the reference computation. Double keeps its rounding far below the test
// tolerances, so a mismatch points at the float code under test.
struct D3
{
    double x, y, z;
};
D3 operator+(D3 a, D3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
D3 operator-(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 operator*(D3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Length(D3 a) { return std::sqrt(Dot(a, a)); }

// Row-major 4x4 in double.
struct D4x4
{
    double m[4][4];
};

// Gauss-Jordan elimination: row steps that turn a into the identity turn inv from the identity
// into the inverse. The matrix must be invertible, since a zero pivot would be divided by. The
// projection used here has a zero in its last diagonal cell, which the elimination of column 2
// fills before it serves as a pivot.
D4x4 Inverse(D4x4 a)
{
    D4x4 inv{};
    for (int i = 0; i < 4; ++i)
        inv.m[i][i] = 1.0;
    for (int c = 0; c < 4; ++c)
    {
        // Takes the largest remaining entry of the column as pivot, which avoids zeros and limits
        // rounding error.
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a.m[r][c]) > std::fabs(a.m[pivot][c]))
                pivot = r;
        std::swap(a.m[c], a.m[pivot]);
        std::swap(inv.m[c], inv.m[pivot]);
        // Copied before the loop, because the pivot cell itself becomes 1 when k reaches c.
        const double p = a.m[c][c];
        for (int k = 0; k < 4; ++k)
        {
            a.m[c][k] /= p;
            inv.m[c][k] /= p;
        }
        for (int r = 0; r < 4; ++r)
        {
            if (r == c)
                continue;
            // Copied for the same reason: this cell becomes 0 when k reaches c, and later columns
            // still need the old factor.
            const double f = a.m[r][c];
            for (int k = 0; k < 4; ++k)
            {
                a.m[r][k] -= f * a.m[c][k];
                inv.m[r][k] -= f * inv.m[c][k];
            }
        }
    }
    return inv;
}

// Returns x, y and z before the perspective divide, with w separate; callers scale by 1 / w
// themselves.
void Unproject(const D4x4& m, double x, double y, double z, D3& out, double& w)
{
    const double v[4] = {x, y, z, 1.0};
    double r[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            r[i] += m.m[i][k] * v[k];
    out = {r[0], r[1], r[2]};
    w = r[3];
}

// Points exactly on the sphere count as inside, with no tolerance added.
bool Inside(D3 p, D3 center, double radius) { return Length(p - center) <= radius; }

// Sphere through four points: 2 (pi - p0) . c = |pi|^2 - |p0|^2, solved by Cramer's rule.
void Circumsphere(const D3 p[4], D3& center, double& radius)
{
    // Subtracting the equation of p[0] from the other three cancels the squared unknowns and
    // leaves a linear 3x3 system. The four points must not lie in one plane, or the determinant is
    // zero.
    double a[3][3], b[3];
    for (int i = 0; i < 3; ++i)
    {
        const D3 d = p[i + 1] - p[0];
        a[i][0] = 2 * d.x, a[i][1] = 2 * d.y, a[i][2] = 2 * d.z;
        b[i] = Dot(p[i + 1], p[i + 1]) - Dot(p[0], p[0]);
    }
    auto det = [](double m[3][3]) {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    };
    const double d = det(a);
    double solution[3];
    for (int c = 0; c < 3; ++c)
    {
        double replaced[3][3];
        // Each unknown needs the untouched matrix with just its own column replaced, hence a new
        // copy per pass.
        std::memcpy(replaced, a, sizeof(a));
        for (int r = 0; r < 3; ++r)
            replaced[r][c] = b[r];
        solution[c] = det(replaced) / d;
    }
    center = {solution[0], solution[1], solution[2]};
    radius = Length(p[0] - center);
}

// The far diagonal's sphere when it holds the near diagonal's ends, else the near diagonal's when
// it holds the far ones, else the sphere through all four.
void SliceSphere(const D3 c[8], D3& center, double& radius)
{
    // Corners 0 to 3 are the slice's near face and 4 to 7 its far face, both in kFace order, so
    // index & 3 gives the position on the face.
    const D3 n0 = c[0], n1 = c[3], f0 = c[5], f1 = c[7];
    // The first sphere that fits wins. The last of four cascades stops here: its far face is about
    // 35.6 deep with a radius of 29.1, and its near corners, about 16.8 deep, are some 23.3 from
    // the centre. A single cascade starts at depth 0.3, more than 35 from that centre, and goes on
    // to the sphere through four points.
    center = (f0 + f1) * 0.5, radius = Length(f1 - f0) * 0.5;
    if (Inside(n0, center, radius) && Inside(n1, center, radius))
        return;
    center = (n0 + n1) * 0.5, radius = Length(n1 - n0) * 0.5;
    if (Inside(f0, center, radius) && Inside(f1, center, radius))
        return;
    const D3 points[4] = {n0, n1, f0, f1};
    Circumsphere(points, center, radius);
}

const double kFov = 60.0, kNear = 0.3, kFar = 100.0, kShadowDistance = 50.0;
const int32_t kResolution = 1024;
const double kSqrtHalf = 0.70710678118654752;
// An orthonormal basis in which X cross Y gives Z. The light shines along Z, downwards and
// forwards at 45 degrees; the fixture's lights and the expected values both use these axes.
const D3 kLightX = {1, 0, 0}, kLightY = {0, kSqrtHalf, kSqrtHalf}, kLightZ = {0, -kSqrtHalf, kSqrtHalf};

D4x4 Perspective()
{
    // kFov / 2 in radians is kFov * pi / 360, so f is 1 / tan 30°, about 1.732. It serves both
    // axes, as the view is square.
    const double f = 1.0 / std::tan(kFov * M_PI / 360.0);
    // Clip depth runs from -1 at the near plane to 1 at the far plane, and w is -z. Check: z =
    // -0.3 gives a depth of about 0.302 - 0.602 = -0.3 over w = 0.3, which is -1.
    return D4x4{{{f, 0, 0, 0}, {0, f, 0, 0}, {0, 0, (kFar + kNear) / (kNear - kFar), 2 * kFar * kNear / (kNear - kFar)}, {0, 0, -1, 0}}};
}

// Goes through Get(row, column), so the storage order of Matrix4x4f does not matter.
Matrix4x4f ToFloat(const D4x4& d)
{
    Matrix4x4f m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.Get(r, c) = float(d.m[r][c]);
    return m;
}

// World-space results for one cascade. width is the full width of the projection, border included,
// and position is where the light's view is placed.
struct Expected
{
    D3 center;
    double radius;
    double width;
    D3 position;
};

// The steps of the cascade, in double, for the camera at the origin looking along +Z (its view
// space looks along -Z, so camera-to-world negates x and z).
Expected ExpectedCascade(double fromFraction, double toFraction, int32_t cascadeCount)
{
    const D4x4 inverse = Inverse(Perspective());
    D3 corner;
    double w;
    Unproject(inverse, 1, 1, 1, corner, w);
    // Length of the ray to a frustum corner per unit of depth: sqrt(1 + 2 tan² 30°), about 1.291.
    const double m = Length(corner * (1.0 / w)) / kFar;
    const double k = 0.4 * std::clamp(1.0 - kFov / 180.0, 0.0, 1.0);
    // In units of the shadow distance, s is the depth at which the corner ray leaves a sphere
    // centred k ahead of the camera with radius 1 - k. That is the positive root of m²s² - 2ks -
    // (1 - 2k) = 0. At 60 degrees k is 0.267 and s about 0.713, so a shadow distance of 50 reaches
    // a depth of about 35.6.
    const double s = (k + std::sqrt(k * k + m * m * (1 - 2 * k))) / (m * m);
    // The same depth as a fraction of the near-to-far range, about 0.354 here. Cascade fractions
    // are then taken of t and not of the whole frustum.
    const double t = (s * kShadowDistance - kNear) / (kFar - kNear);

    static const double kFace[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    D3 frustum[8], slice[8];
    for (int i = 0; i < 8; ++i)
    {
        Unproject(inverse, kFace[i & 3][0], kFace[i & 3][1], i < 4 ? -1 : 1, frustum[i], w);
        frustum[i] = frustum[i] * (1.0 / w);
    }
    for (int i = 0; i < 4; ++i)
    {
        // Slides along the edge from near corner i to far corner i + 4. Depth is linear along it,
        // so the same fraction holds for all four edges.
        slice[i] = frustum[i] + (frustum[i + 4] - frustum[i]) * (t * fromFraction);
        slice[i + 4] = frustum[i] + (frustum[i + 4] - frustum[i]) * (t * toFraction);
    }
    Expected e;
    D3 viewCenter;
    SliceSphere(slice, viewCenter, e.radius);
    e.center = {-viewCenter.x, viewCenter.y, -viewCenter.z};
    e.width = 2 * e.radius;
    // The border is ten texels of the unwidened projection, so the width grows by a factor of 1 +
    // 10 / 1024. This must come before the snapping below, which uses the widened texel size.
    if (cascadeCount >= 2)
        e.width += e.width / kResolution * 10;
    // fmod leaves the part beyond a whole number of texels, with the sign of the coordinate.
    // Subtracting it rounds the position towards zero along that light axis.
    const double rx = std::fmod(Dot(e.center, kLightX), e.width / kResolution);
    const double ry = std::fmod(Dot(e.center, kLightY), e.width / kResolution);
    // Only X and Y are snapped. Along Z the position is pulled back 1.2 radii, so the sphere
    // begins 0.2 radii in front of the light's view.
    e.position = e.center - kLightX * rx - kLightY * ry - kLightZ * (e.radius * 1.2);
    return e;
}

Vector3f F(D3 v) { return Vector3f(float(v.x), float(v.y), float(v.z)); }

// Near plane of an orthographic projection: -2/(f-n) and -(f+n)/(f-n) in the depth row.
float OrthoNear(const Matrix4x4f& p) { return (p.Get(2, 3) + 1.0f) / p.Get(2, 2); }

// The values are indices into the active light list, in the order SetUp adds the lights; change
// both together.
enum TestLight
{
    kShadowedDirectional = 0,
    kShadowedSpot = 1,
    kDirectionalWithoutShadows = 2,
    kDirectionalWithoutCasters = 3,
};

// Fills a CullResults by hand instead of running a cull, so camera, caster bounds and lights are
// all known values. Compute calls the function under test and leaves its outputs in view,
// projection and splitData for the Expect helpers.
class ShadowCascadesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::memset(static_cast<void*>(&camera), 0, sizeof(camera));
        const D4x4 projection = Perspective();
        Matrix4x4f cameraToWorld;
        // Negating x and z is a half turn about Y, which makes the camera look along +Z. It is its
        // own inverse.
        cameraToWorld.SetScale(Vector3f(-1, 1, -1));
        camera.cameraToWorld = cameraToWorld;
        camera.implicitProjection = ToFloat(projection);
        // Clip to view first, then view to world, so the inverse projection is the right-hand
        // factor.
        MultiplyMatrices4x4(cameraToWorld, ToFloat(Inverse(projection)), camera.clipToWorld);
        camera.shadowDistance = float(kShadowDistance);
        camera.projectionNear = camera.cameraNear = float(kNear);
        camera.projectionFar = camera.cameraFar = float(kFar);
        camera.fieldOfView = float(kFov);

        cull = CreateCullResults();
        // Borrowed: camera is a member of the fixture, and a test that edits it changes what the
        // next Compute reads.
        cull->shadowCullingInput = &camera;
        cull->shadowCasters.resize_initialized(2);
        cull->shadowCasters[0].minBounds = Vector3f(-10, -1, -10);
        cull->shadowCasters[0].maxBounds = Vector3f(10, 1, 60);
        // Minimum above maximum marks bounds that no caster has extended, the starting value of a
        // min/max search. Entry 1 thus exists but is empty.
        const float inf = std::numeric_limits<float>::infinity();
        cull->shadowCasters[1].minBounds = Vector3f(inf, inf, inf);
        cull->shadowCasters[1].maxBounds = Vector3f(-inf, -inf, -inf);
        AddLight(kLightDirectional, 0);
        AddLight(kLightSpot, 0);
        AddLight(kLightDirectional, -1);
        AddLight(kLightDirectional, 1);
    }
    void TearDown() override
    {
        // Detached before the results are destroyed, since the fixture and not the results owns
        // the camera.
        cull->shadowCullingInput = nullptr;
        DestroyCullResults(cull);
    }

    void AddLight(int32_t type, int32_t casterIndex)
    {
        SharedLightData* light = SharedLightData::Create(kMemDefault);
        light->m_Type = type;
        // The position (3, 4, 5) does not enter ExpectedCascade, so a cascade that depended on
        // where a directional light stands would fail.
        light->m_LocalToWorld.SetPositionAndBasis(Vector3f(3, 4, 5), F(kLightX), F(kLightY), F(kLightZ));
        ActiveLight active;
        std::memset(static_cast<void*>(&active), 0, sizeof(active));
        active.light = light;
        active.shadowCasterIndex = casterIndex;
        cull->activeLights.lights.push_back(active);
    }

    bool Compute(int32_t light, int32_t split, int32_t count, float nearOffset = 0.0f, int32_t resolution = kResolution)
    {
        // Garbage first, so that every output is seen to be written.
        view.SetScale(Vector3f(7, 7, 7));
        projection = view;
        // Turns each int into 0x7F7F7F7F and each float into about 3.4e38, which no expected value
        // matches, so an output left unwritten is noticed.
        std::memset(static_cast<void*>(&splitData), 0x7F, sizeof(splitData));
        // The three ratios are cumulative ends of cascades 0 to 2; the last cascade ends at 1.
        // They must agree with the bounds table in the four-cascade test.
        return ComputeDirectionalShadowMatricesAndCullingPrimitives(*cull, light, split, count, Vector3f(0.067f, 0.2f, 0.467f), resolution, nearOffset, view,
                                                                    projection, splitData);
    }

    // Refused requests are expected to give an identity projection, a light without casters a
    // small orthographic box; the flag picks between them. The rest is the same in both cases, and
    // the comparisons have zero tolerance.
    void ExpectClearedOutputs(bool orthographicProjection)
    {
        EXPECT_TRUE(view.IsIdentity(0.0f));
        Matrix4x4f expected;
        if (orthographicProjection)
            expected.SetOrtho(-1, 1, -1, 1, 0.1f, 10);
        else
            expected.SetIdentity();
        EXPECT_TRUE(CompareApproximatelyMatrix(projection, expected, 0.0f));
        EXPECT_EQ(splitData.cullingPlaneCount, 0);
        for (const Plane& plane : splitData.cullingPlanes)
            EXPECT_TRUE(plane.normal.x == 0 && plane.normal.y == 0 && plane.normal.z == 0 && plane.distance == 0);
        EXPECT_EQ(splitData.cullingSphere.x, 0.0f);
        EXPECT_EQ(splitData.cullingSphere.y, 0.0f);
        EXPECT_EQ(splitData.cullingSphere.z, 0.0f);
        // No real sphere has a radius of minus infinity, so cleared split data cannot be taken for
        // a cascade.
        EXPECT_EQ(splitData.cullingSphere.w, -std::numeric_limits<float>::infinity());
    }

    void ExpectSphere(const Expected& e)
    {
        EXPECT_NEAR(splitData.cullingSphere.x, e.center.x, 1e-4);
        EXPECT_NEAR(splitData.cullingSphere.y, e.center.y, 1e-4);
        EXPECT_NEAR(splitData.cullingSphere.z, e.center.z, 1e-4);
        EXPECT_NEAR(splitData.cullingSphere.w, e.radius, 1e-4);
    }

    // view maps world to light space, so the last column of its inverse is the light's place in
    // the world.
    Vector3f LightPosition() const
    {
        Matrix4x4f lightToWorld;
        EXPECT_TRUE(view.InvertGeneral(lightToWorld));
        return Vector3f(lightToWorld.Get(0, 3), lightToWorld.Get(1, 3), lightToWorld.Get(2, 3));
    }

    ShadowCullingInput camera;
    CullResults* cull = nullptr;
    Matrix4x4f view, projection;
    ShadowSplitData splitData;
};
} // namespace

TEST_F(ShadowCascadesTest, OneCascadeBoundsTheShadowedFrustumAndIsTwiceItsRadiusWide)
{
    ASSERT_TRUE(Compute(kShadowedDirectional, 0, 1));
    const Expected e = ExpectedCascade(0.0, 1.0, 1);
    ExpectSphere(e);
    // An orthographic projection has 2 / width in its first diagonal cell, so 2 divided by that
    // cell gives the width back. With one cascade there is no border and the width equals the
    // sphere's diameter.
    EXPECT_FLOAT_EQ(2.0f / projection.Get(0, 0), 2.0f * splitData.cullingSphere.w);
    EXPECT_FLOAT_EQ(2.0f / projection.Get(1, 1), 2.0f * splitData.cullingSphere.w);
    EXPECT_EQ(splitData.cullingPlaneCount, 0);
    const Vector3f p = LightPosition();
    EXPECT_NEAR(p.x, e.position.x, 1e-3);
    EXPECT_NEAR(p.y, e.position.y, 1e-3);
    EXPECT_NEAR(p.z, e.position.z, 1e-3);
}

TEST_F(ShadowCascadesTest, EachOfFourCascadesCoversItsShareOfTheShadowedDepth)
{
    // The middle values are float literals on purpose: the reference then starts from the same
    // rounded ratios that Compute passes.
    const double bounds[5] = {0.0, 0.067f, 0.2f, 0.467f, 1.0};
    for (int32_t split = 0; split < 4; ++split)
    {
        SCOPED_TRACE(split);
        ASSERT_TRUE(Compute(kShadowedDirectional, split, 4));
        const Expected e = ExpectedCascade(bounds[split], bounds[split + 1], 4);
        ExpectSphere(e);
        // Ten texels of border on each axis.
        EXPECT_NEAR(2.0 / projection.Get(0, 0), e.width, 1e-4 * e.width);
    }
}

// The light's position lies on the texel grid of the light's X and Y axes.
TEST_F(ShadowCascadesTest, LightPositionSitsOnWholeTexels)
{
    // One cascade has no border and four have one, so both texel sizes are covered, each with its
    // last split.
    for (int32_t count : {1, 4})
    {
        SCOPED_TRACE(count);
        ASSERT_TRUE(Compute(kShadowedDirectional, count - 1, count));
        // Taken from the returned projection, so the grid is that of the shadow map actually
        // produced.
        const double texel = 2.0 / projection.Get(0, 0) / kResolution;
        const Vector3f p = LightPosition();
        for (D3 axis : {kLightX, kLightY})
        {
            const double steps = (p.x * axis.x + p.y * axis.y + p.z * axis.z) / texel;
            // Distance to the nearest whole texel, turned back into world units so that the
            // tolerance does not depend on the texel size.
            EXPECT_NEAR((steps - std::round(steps)) * texel, 0.0, 1e-4);
        }
    }
}

TEST_F(ShadowCascadesTest, NearPlaneOffsetMovesTheNearPlaneTowardsTheLight)
{
    ASSERT_TRUE(Compute(kShadowedDirectional, 0, 1, 0.0f));
    // With -2/(f-n) and -(f+n)/(f-n) in the depth row, adding 1 to the second leaves -2n/(f-n);
    // dividing by the first gives n.
    const float baseNear = OrthoNear(projection);
    // The light sits 1.2 radii behind the centre, so a near plane at 0.1 radii is 1.1 radii before
    // it and just clears the sphere.
    EXPECT_NEAR(baseNear, 0.1f * splitData.cullingSphere.w, 1e-3f);
    ASSERT_TRUE(Compute(kShadowedDirectional, 0, 1, 2.0f));
    EXPECT_NEAR(OrthoNear(projection), baseNear - 20.0f, 1e-3f);
    // A negative offset counts as zero: the plane must not move away from the light and cut into
    // the cascade.
    ASSERT_TRUE(Compute(kShadowedDirectional, 0, 1, -1.0f));
    EXPECT_NEAR(OrthoNear(projection), baseNear, 1e-5f);
}

TEST_F(ShadowCascadesTest, RefusedRequestsLeaveIdentityMatricesAndClearedSplitData)
{
    struct Case
    {
        const char* what;
        int32_t light, split, count;
    };
    // Each row breaks a single rule. Four cascades and a split of count - 1 pass in the tests
    // above, so 5 and a split of 2 out of 2 are the first values beyond the limits.
    const Case cases[] = {
        {"five cascades", kShadowedDirectional, 0, 5},
        {"split index equal to the count", kShadowedDirectional, 2, 2},
        {"negative split index", kShadowedDirectional, -1, 2},
        {"spot light", kShadowedSpot, 0, 1},
        {"light without a shadow index", kDirectionalWithoutShadows, 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(Compute(c.light, c.split, c.count));
        ExpectClearedOutputs(false);
    }
}

TEST_F(ShadowCascadesTest, LightWithoutCastersGetsTheEmptyCascade)
{
    // This light is directional and has a shadow entry, so it is not refused like the cases above.
    // Its empty bounds make the call return false with the orthographic placeholder instead of the
    // identity.
    EXPECT_FALSE(Compute(kDirectionalWithoutCasters, 0, 1));
    ExpectClearedOutputs(true);
}

// A camera without depth, or no shadow map texels, would divide by zero: refused and logged, with
// finite outputs.
TEST_F(ShadowCascadesTest, DegenerateCameraOrResolutionIsRefusedWithFiniteOutputs)
{
    {
        LogCapture log;
        // The texel size is the width divided by the resolution, so zero has to be caught before
        // the snapping.
        EXPECT_FALSE(Compute(kShadowedDirectional, 0, 1, 0.0f, 0));
        EXPECT_TRUE(log.Contains("shadow resolution 0 is not positive"));
        ExpectClearedOutputs(false);
    }
    {
        // Changes only the projection range; cameraNear and cameraFar keep their distance. The
        // cull sees it at once through its pointer to camera.
        camera.projectionFar = camera.projectionNear;
        LogCapture log;
        EXPECT_FALSE(Compute(kShadowedDirectional, 0, 1));
        EXPECT_TRUE(log.Contains("leave no depth"));
        ExpectClearedOutputs(false);
    }
}

TEST_F(ShadowCascadesTest, LightIndexOutsideTheVisibleLightsIsLogged)
{
    LogCapture log;
    // SetUp adds four lights, so 4 is the first index past the end.
    EXPECT_FALSE(Compute(4, 0, 1));
    EXPECT_TRUE(log.Contains("light index 4 is not a visible light"));
    ExpectClearedOutputs(false);
}

/*
 * Fits the view and projection matrices a shadow map is drawn with, and the world-to-shadow
 * matrices that receivers sample it with. Point lights get six cube faces and spot lights one
 * perspective frustum. Directional lights cut the shadowed part of the camera frustum into slices,
 * fit a light-aligned box to each and place the results in a grid of tiles. The fits read the
 * light parameters already copied into the job, and the directional one also needs the gathered
 * caster bounds and parts. Receiver matrices include the device's depth convention, so they must
 * agree with how the casters are drawn.
 */
#include "Runtime/Camera/RenderLoops/Shadows/ShadowLightMatrices.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Camera/RenderLoops/Shadows/ShadowCascadeMasks.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowCasterCollection.h"
#include "Runtime/Camera/ShadowMapJob.h"
#include "Runtime/Geometry/BoundingSpheres.h"
#include "Runtime/Geometry/FrustumCorners.h"
#include "Runtime/Geometry/MinMaxAABB.h"
#include "Runtime/Geometry/ShadowCasterVolume.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Math/MatrixUtility.h"

namespace
{
// The rows of each cube face's view basis, faces +X, -X, +Y, -Y, +Z, -Z.
const Vector3f kCubeFaceBasis[6][3] = {
    {Vector3f(0, 0, -1), Vector3f(0, -1, 0), Vector3f(-1, 0, 0)},
    {Vector3f(0, 0, 1), Vector3f(0, -1, 0), Vector3f(1, 0, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 1, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, -1)},
    {Vector3f(-1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1)},
};

// Below this share of the camera's depth range nothing is shadowed.
const float kMinShadowedFraction = 1e-5f;
// Cascades with several in one map keep a margin of this many texels.
const float kCascadeMarginTexels = 10.0f;

Vector3f Axis(const Matrix4x4f& m, int column)
{
    return Vector3f(m.Get(0, column), m.Get(1, column), m.Get(2, column));
}

// world = worldToShadow = texture x device projection x view.
void ComposeShadowMatrix(const Matrix4x4f& projection, const Matrix4x4f& view, bool reversedDepth, bool openGLClipDepth, Matrix4x4f& out)
{
    Matrix4x4f texture, deviceProjection, projectionView;
    GetShadowTextureMatrix(texture);
    // The map holds window depth: OpenGL maps the device's clip depth from -1..1 to 0..1. The
    // receivers compare with the same value, so depth is mapped like x and y there; a device
    // whose clip depth is already 0..1 (reversed or not) stores it as it is.
    if (openGLClipDepth)
    {
        texture.Get(2, 2) = 0.5f;
        texture.Get(2, 3) = 0.5f;
    }
    // The projection must match the one used for drawing, or the compared depths would differ. On
    // OpenGL, clip depths -1 and 1 then become 0 and 1 through the texture matrix.
    GetShadowDeviceProjection(projection, reversedDepth, openGLClipDepth, deviceProjection);
    MultiplyMatrices4x4(deviceProjection, view, projectionView);
    MultiplyMatrices4x4(texture, projectionView, out);
}

// The share of the camera's depth range that is shadowed. Stable fit widens the shadow distance
// so that the cascade spheres cover the frustum's far corners.
float ShadowedFraction(const ShadowMapJob& job, Matrix4x4f& clipToCamera, bool& haveClipToCamera)
{
    const ShadowCullingInput& input = job.cullingInput;
    float g = 1.0f;
    // Tells the caller which space to work in: true means the frustum corners come from
    // clipToCamera, in camera space. A matrix that can't be inverted falls back to the world-space
    // fit.
    haveClipToCamera = false;
    if (job.shadowProjection == 1 && job.stableFitProjection.InvertGeneral(clipToCamera))
    {
        haveClipToCamera = true;
        // Summing the columns multiplies the matrix by (1, 1, 1, 1), which unprojects one far
        // corner of the frustum; the division by corner[3] follows below.
        float corner[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                corner[row] += clipToCamera.Get(row, column);
        // q is the distance to the far corner relative to the far plane's distance, so it grows
        // with the field of view.
        const float q = Magnitude(Vector3f(corner[0], corner[1], corner[2]) / corner[3]) / input.projectionFar;
        const float m = GetShadowSphereOffsetFactor(input.orthographic != 0, input.fieldOfView);
        // This is the positive root of q*q*g*g - 2*m*g - (1 - 2*m) = 0. It puts the slice's far
        // corners, at depth g times the shadow distance, on a sphere centred at m times that
        // distance and reaching exactly to it. With m = 0 and q = 1.25, g is 0.8, so a shadow
        // distance of 100 is fitted to a depth of 80.
        g = (m + std::sqrt(q * q * (1.0f - 2.0f * m) + m * m)) / (q * q);
    }
    // With g = 1, near 1, far 101 and a shadow distance of 51 this gives 0.5. The result is
    // negative when the distance ends before the near plane, and the caller then disables the
    // cascades.
    return (g * input.shadowDistance - input.projectionNear) / (input.projectionFar - input.projectionNear);
}

// Leaves a valid placeholder projection in place of a partly fitted one. Fields not set here keep
// what the failed fit wrote.
void DisableCascade(ShadowCascadeInfo& cascade)
{
    cascade.enabled = false;
    cascade.lightMatrix.SetIdentity();
    cascade.projection.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 10.0f);
}

// NaN fails the first comparison, so it is rejected along with zero, negative and infinite values.
bool IsFinitePositive(float value)
{
    return value > 0.0f && std::isfinite(value);
}

// Bounds measured along the light's right, up and forward axes, relative to the origin chosen in
// FitCascade and not to the world origin.
struct LightBox
{
    Vector3f min;
    Vector3f max;
};

// Fits one enabled-looking cascade; false leaves it to be disabled.
bool FitCascade(ShadowMapJob& job, const Vector3f sliceCorners[8], bool cameraSpaceCorners, ShadowCascadeInfo& cascade)
{
    const ShadowCullingInput& input = job.cullingInput;
    const Matrix4x4f& lightToWorld = job.light->m_LocalToWorld;
    const Vector3f right = Normalize(Axis(lightToWorld, 0));
    const Vector3f up = Normalize(Axis(lightToWorld, 1));
    const Vector3f forward = job.lightForward;

    const Vector3f casterCenter = (job.casterMin + job.casterMax) * 0.5f;
    const float halfDiagonal = Magnitude(job.casterMax - job.casterMin) * 0.5f;
    // Starts behind the casters as seen along the light: a half diagonal of 10 puts the origin 12
    // units before their centre. It only serves as a reference point, since the final origin is
    // derived from the fitted box.
    const Vector3f origin = casterCenter - forward * halfDiagonal * 1.2f;
    cascade.lightMatrix.SetPositionAndBasis(origin, right, up, forward);

    LightBox box;
    if (cameraSpaceCorners)
    {
        Vector3f center;
        float radius;
        ComputeFrustumBoundingSphere(sliceCorners, center, radius);
        // The sphere can reach past the shadow distance: a centre at depth 30 with radius 25 ends
        // at 55, which a shadow distance of 50 cuts to 50.
        cascade.farDistance = std::min(input.shadowDistance, std::fabs(center.z) + radius);
        const Vector3f world = input.cameraToWorld.MultiplyPoint3(center);
        cascade.sphereCenter = world;
        cascade.sphereRadius = radius;
        // A sphere looks the same from every direction, so the box is a cube with edge 2 * radius.
        // Its size does not change as the camera turns, which keeps the texel size constant for
        // the snapping below.
        const Vector3f local(Dot(right, world - origin), Dot(up, world - origin), Dot(forward, world - origin));
        box.min = local - Vector3f(radius, radius, radius);
        box.max = local + Vector3f(radius, radius, radius);
    }
    else
    {
        // Close fit: only the part of the slice that can shadow a receiver matters.
        dynamic_array<Vector3f> points(kMemTempAlloc);
        ClipHexahedronToBoxAndExtrude(sliceCorners, forward, *job.receiverBounds, points);
        // Nothing of the slice is left to shadow, so the box would stay inverted; the caller
        // disables the cascade.
        if (points.empty())
            return false;
        const float infinity = std::numeric_limits<float>::infinity();
        box.min = Vector3f(infinity, infinity, infinity);
        box.max = -box.min;
        for (const Vector3f& point : points)
        {
            const Vector3f local(Dot(right, point - origin), Dot(up, point - origin), Dot(forward, point - origin));
            for (int i = 0; i < 3; ++i)
            {
                box.min[i] = std::min(box.min[i], local[i]);
                box.max[i] = std::max(box.max[i], local[i]);
            }
        }
    }

    float width = box.max.x - box.min.x;
    float height = box.max.y - box.min.y;
    // The margin also keeps the snap, which shifts the box by less than one texel, from pushing
    // content out of the tile. A width of 20 on 1000 texels grows to 20.2, giving a texel of
    // 0.0202. The caller has already ruled out a tile size of 0.
    if (job.splits.count > 1)
    {
        width += width / float(job.cascadeWidth) * kCascadeMarginTexels;
        height += height / float(job.cascadeHeight) * kCascadeMarginTexels;
    }
    cascade.texelSize[0] = width / float(job.cascadeWidth);
    cascade.texelSize[1] = height / float(job.cascadeHeight);
    const float halfDepth = (box.max.z - box.min.z) * 0.5f;
    // A slice with no width, height or depth has no texel to snap to and no depth range: its
    // matrices would be NaN, and receivers would sample them.
    if (!IsFinitePositive(cascade.texelSize[0]) || !IsFinitePositive(cascade.texelSize[1]) || !IsFinitePositive(halfDepth))
        return false;

    // Moving the origin by whole texels keeps the shadow from shimmering as the camera moves.
    const Vector3f boxCenter = (box.min + box.max) * 0.5f;
    const Vector3f p = origin + right * boxCenter.x + up * boxCenter.y + forward * boxCenter.z;
    // The remainder is what p lies past a whole texel: 7.3 with a texel of 0.5 leaves 0.3, so the
    // origin moves back to 7.0. It is measured from the world origin, so the grid does not move
    // with the camera.
    const float snapX = std::fmod(Dot(right, p), cascade.texelSize[0]);
    const float snapY = std::fmod(Dot(up, p), cascade.texelSize[1]);
    const Vector3f snappedOrigin = p - right * snapX - up * snapY - forward * halfDepth * 1.2f;

    // With a half depth of 10 the origin lies 12 before the box centre, so the box spans 2 to 22
    // while the planes sit at 1 and 23. A positive offset pulls the near plane towards the light,
    // even below 0, which an orthographic projection allows.
    cascade.lightNear = 0.1f * halfDepth - std::max(job.nearPlaneOffset, 0.0f) * 10.0f;
    cascade.lightFar = 2.3f * halfDepth;
    cascade.projection.SetOrtho(-width * 0.5f, width * 0.5f, -height * 0.5f, height * 0.5f, cascade.lightNear, cascade.lightFar);

    cascade.lightMatrix.SetPositionAndBasis(snappedOrigin, right, up, forward);
    Matrix4x4f viewToWorld;
    // View space looks down its negative z axis, so this matrix takes the reversed forward, while
    // lightMatrix above keeps the light's own direction.
    viewToWorld.SetPositionAndBasis(snappedOrigin, right, up, -forward);
    if (!viewToWorld.InvertGeneral(cascade.view))
        return false;
    MultiplyMatrices4x4(cascade.projection, cascade.view, cascade.viewProjection);
    ComposeShadowMatrix(cascade.projection, cascade.view, job.reversedDepth != 0, job.openGLClipDepth != 0, cascade.shadowMatrix);
    return true;
}
}

// Maps clip x and y from -1..1 to texture coordinates 0..1 and leaves depth alone;
// ComposeShadowMatrix adds the depth mapping where it is needed.
void GetShadowTextureMatrix(Matrix4x4f& out)
{
    out.SetIdentity();
    out.Get(0, 0) = 0.5f;
    out.Get(1, 1) = 0.5f;
    out.Get(0, 3) = 0.5f;
    out.Get(1, 3) = 0.5f;
}

// Only the depth row changes. On OpenGL a reversed depth just flips its sign, so the range stays
// -1..1.
void GetShadowDeviceProjection(const Matrix4x4f& projection, bool reversedDepth, bool openGLClipDepth, Matrix4x4f& out)
{
    out = projection;
    if (openGLClipDepth)
    {
        if (reversedDepth)
            for (int column = 0; column < 4; ++column)
                out.Get(2, column) = -out.Get(2, column);
        return;
    }
    // The device draws with clip depth 0..1 (reversed: 1..0), as the casters were drawn.
    const float scale = reversedDepth ? -0.5f : 0.5f;
    // Adding half of the w row moves the range after the perspective divide. Depths -1 and 1
    // become 0 and 1, or 1 and 0 when reversed.
    for (int column = 0; column < 4; ++column)
        out.Get(2, column) = out.Get(2, column) * scale + out.Get(3, column) * 0.5f;
}

// A range of 5 gives 0.05 and a range of 50 is capped at 0.1; a light near plane of 0.2 overrides
// both.
float GetLocalShadowNearPlane(float range, float lightNearPlane)
{
    return std::max(std::min(0.1f, range * 0.01f), lightNearPlane);
}

// Fills only the per-face arrays; worldToShadow keeps its cleared values for these lights.
void ComputeCubeShadowMatrices(ShadowMapJob& job, float lightNearPlane)
{
    const float nearPlane = GetLocalShadowNearPlane(job.lightRange, lightNearPlane);
    // Slightly past the range, so geometry right at its edge is not clipped: a range of 10 gives
    // 10.1.
    const float farPlane = job.lightRange * 1.01f;
    for (int face = 0; face < 6; ++face)
    {
        const Vector3f* basis = kCubeFaceBasis[face];
        // The translation is applied after the basis is set, so a world point is first moved
        // relative to the light and then rotated into the face.
        job.cubeFaceViews[face].SetBasisTransposed(basis[0], basis[1], basis[2]);
        job.cubeFaceViews[face].Translate(-job.lightPosition);
        // A face looks along its negative z row: for the first face the row (-1, 0, 0) gives the
        // direction (1, 0, 0).
        job.cubeFaceDirections[face] = -basis[2];
        // Six square 90-degree frusta meet at their edges and cover all directions without gaps.
        job.cubeFaceProjections[face].SetPerspective(90.0f, 1.0f, nearPlane, farPlane);
    }
}

void ComputeSpotShadowMatrices(ShadowMapJob& job, float lightNearPlane)
{
    // The light shines along its local +z, while the projection expects a view down -z, so z is
    // mirrored after the world-to-local step.
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    MultiplyMatrices4x4(flip, job.light->m_WorldToLocal, job.spotView);
    const float nearPlane = GetLocalShadowNearPlane(job.lightRange, lightNearPlane);
    job.spotProjection.SetPerspectiveCotan(job.light->m_SpotCotangent, nearPlane, job.lightRange);
    ComposeShadowMatrix(job.spotProjection, job.spotView, job.reversedDepth != 0, job.openGLClipDepth != 0, job.worldToShadow[0]);
}

// Fits each cascade on its own, then computes the caster masks from the finished cascades, and
// last writes the receiver matrices. A cascade that can't be fitted is disabled without stopping
// the others.
void ComputeDirectionalShadowMatrices(ShadowMapJob& job)
{
    const ShadowCullingInput& input = job.cullingInput;
    const int32_t count = job.splits.count;
    // Two cascades sit side by side and four form a 2 by 2 grid. A 2048 by 2048 map gives two
    // tiles of 1024 by 2048, or four of 1024 by 1024.
    job.cascadeColumns = count == 2 || count == 4 ? 2 : 1;
    job.cascadeRows = count == 4 ? 2 : 1;
    job.cascadeWidth = job.width / job.cascadeColumns;
    job.cascadeHeight = job.height / job.cascadeRows;

    Matrix4x4f clipToCamera;
    bool stableFit = false;
    const float t = ShadowedFraction(job, clipToCamera, stableFit);
    const bool casterBoundsEmpty = ReceiverBoundsGiveNoShadowMap(job.casterMin, job.casterMax);
    Vector3f frustum[8];
    ComputeFrustumCorners(stableFit ? clipToCamera : input.clipToWorld, frustum);
    for (int32_t k = 0; k < count; ++k)
    {
        ShadowCascadeInfo& cascade = job.cascades[k];
        ResetShadowCascade(cascade);
        const float range = input.projectionFar - input.projectionNear;
        // Needs count + 1 fractions, since cascade k ends where k + 1 begins. With near 1, far
        // 101, t 0.5 and fractions 0.2 and 0.5, the slice runs from 11 to 26. FitCascade may
        // replace the far distance for a stable fit.
        cascade.nearDistance = range * t * job.splits.fractions[k] + input.projectionNear;
        cascade.farDistance = range * t * job.splits.fractions[k + 1] + input.projectionNear;
        bool enabled = !casterBoundsEmpty && t > kMinShadowedFraction && job.cascadeWidth > 0 && job.cascadeHeight > 0;
        if (enabled)
        {
            Vector3f slice[8];
            SliceFrustumCorners(frustum, slice, t * job.splits.fractions[k], t * job.splits.fractions[k + 1]);
            enabled = FitCascade(job, slice, stableFit, cascade);
        }
        if (enabled)
            cascade.enabled = true;
        else
            DisableCascade(cascade);
        // Stored after the fit, because only a stable fit sets the sphere. The radius is squared,
        // so a receiver can compare squared distances without a root.
        job.splitSpheres[k] = Vector4f(cascade.sphereCenter.x, cascade.sphereCenter.y, cascade.sphereCenter.z, cascade.sphereRadius * cascade.sphereRadius);
    }
    job.cascadesComputed = count;

    const Matrix4x4f& lightToWorld = job.light->m_LocalToWorld;
    Matrix4x4f lightAxes;
    lightAxes.SetPositionAndBasis(job.lightPosition, Normalize(Axis(lightToWorld, 0)), Normalize(Axis(lightToWorld, 1)), job.lightForward);
    // Must follow the loop above, since the masks depend on which cascades were fitted and how.
    ComputeCasterCascadeMasks(job.casterParts.data(), job.casterParts.size(), job.cascades, count, lightAxes, job.lightForward, input, job.shadowProjection);

    for (int32_t row = 0; row < job.cascadeRows; ++row)
        for (int32_t column = 0; column < job.cascadeColumns; ++column)
        {
            const int32_t k = row * job.cascadeColumns + column;
            // A skipped cascade keeps the matrix that ClearWorldToShadow left.
            if (k >= count || !job.cascades[k].enabled)
                continue;
            Matrix4x4f atlas;
            atlas.SetIdentity();
            // Shrinks the cascade's 0..1 coordinates to its tile and shifts them there. In a 2 by
            // 2 grid cascade 3 is row 1, column 1, so x = 0.5 becomes 0.5 * 0.5 + 0.5 = 0.75.
            atlas.Get(0, 0) = 1.0f / float(job.cascadeColumns);
            atlas.Get(1, 1) = 1.0f / float(job.cascadeRows);
            atlas.Get(0, 3) = float(column) / float(job.cascadeColumns);
            atlas.Get(1, 3) = float(row) / float(job.cascadeRows);
            MultiplyMatrices4x4(atlas, job.cascades[k].shadowMatrix, job.worldToShadow[k]);
        }
}

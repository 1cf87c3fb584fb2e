#pragma once
// Where the four corners of a quad go, per render mode and alignment, for a group of four
// particles. Corner k is the (-x, +y), (+x, +y), (+x, -y), (-x, -y) corner for k = 0..3; each
// comes with the unit direction of its unpivoted offset, from which the normal is bent.
#include "Modules/ParticleSystem/Internal/ParticleQuadRecords.h"
#include "Modules/ParticleSystem/Rendering/ParticleQuads.h"

namespace ParticleQuadDetail::PARTICLE_QUAD_ISA
{
inline constexpr float kQuarterPi = 0.785398185f;
// The stretch direction's reciprocal length: the bare estimate, scaled towards the true value.
inline constexpr float kStretchEstimateScale = 1.00024426f;

struct QuadCorners
{
    V3 corner[4];
    V3 direction[4];  // unit offset of the unpivoted corner, for the normal
};

// The pivot offset in quad-local units: (px sizeX + spx sizeX', py sizeY + spy sizeY', pz sizeX).
QUAD_INLINE void PivotOffsets(const QuadSetup& s, const QuadLanes& lanes, F4& x, F4& y, F4& z)
{
    x = s.pivotX * lanes.sizeX + lanes.spritePivotX * lanes.spriteSizeX;
    y = s.pivotY * lanes.sizeY + lanes.spritePivotY * lanes.spriteSizeY;
    z = s.pivotZ * lanes.sizeX;
}

template<bool General, int Alignment, bool Rotation3D>
QUAD_INLINE void BillboardCorners(const QuadSetup& s, const QuadLanes& lanes, QuadCorners& q)
{
    V3 X = s.axisX, Y = s.axisY, Z = s.axisZ;
    if constexpr (Alignment != kParticleQuadAlignmentMatrix)
    {
        V3 f, r;
        if constexpr (Alignment == kParticleQuadAlignmentFacing)
        {
            f = NormalizeOr(lanes.world - s.cameraPosition, SplatV3(0.0f, 0.0f, 1.0f));
            r = NormalizeOr(Cross(s.cameraUp, f), SplatV3(1.0f, 0.0f, 0.0f));
        }
        else
        {
            f = NormalizeOr(lanes.worldVelocity, SplatV3(0.0f, 0.0f, 1.0f));
            r = NormalizeOr(V3{-f.y, f.x, Splat(0.0f)}, SplatV3(1.0f, 0.0f, 0.0f));
        }
        X = r * s.scaleX;
        Y = Cross(f, r) * s.scaleY;
        Z = f * s.scaleZ;
    }
    V3 rx, ry, rz;
    if constexpr (Rotation3D)
    {
        F4 sx, cx, sy, cy, sz, cz;
        SinCos(lanes.rotX, sx, cx);
        SinCos(lanes.rotY, sy, cy);
        SinCos(lanes.rotZ, sz, cz);
        rx = X * (cy * cz - sx * sy * sz) - Y * (cx * sz) + Z * (sy * cz + sx * cy * sz);
        ry = X * (sx * sy * cz + cy * sz) + Y * (cx * cz) + Z * (sy * sz - sx * cy * cz);
        rz = Y * sx - X * (cx * sy) + Z * (cx * cy);
    }
    else
    {
        F4 sz, cz;
        SinCos(lanes.rotZ, sz, cz);
        rx = X * cz - Y * sz;
        ry = X * sz + Y * cz;
        rz = Z;
    }
    const V3 ox = rx * lanes.halfX;
    const V3 oy = ry * lanes.halfY;
    const V3 o0 = oy - ox;
    const V3 o1 = oy + ox;
    V3 base = lanes.world;
    if constexpr (General)
    {
        F4 px, py, pz;
        PivotOffsets(s, lanes, px, py, pz);
        base = base + rx * px + ry * py + rz * pz;
    }
    q.corner[0] = base + o0;
    q.corner[1] = base + o1;
    q.corner[2] = base - o0;
    q.corner[3] = base - o1;
    q.direction[0] = NormalizeOrZero(o0);
    q.direction[1] = NormalizeOrZero(o1);
    q.direction[2] = -q.direction[0];
    q.direction[3] = -q.direction[1];
}

// Built in view space, where the camera sits at the origin: the head at the particle, the tail
// behind it along the velocity relative to the camera, the width across both as seen.
template<bool General>
QUAD_INLINE void StretchedCorners(const QuadSetup& s, const QuadLanes& lanes, QuadCorners& q)
{
    V3 head = s.worldToView.MultiplyPoint(lanes.world);
    const V3 v = s.simulationToView.MultiplyVector(lanes.velocity) - s.cameraVelocityTerm;
    const F4 sq = Dot(v, v);
    const F4 inv = Select(Less(Splat(kQuadZeroSquaredLength), sq), F4{_mm_rsqrt_ps(sq.v)} * Splat(kStretchEstimateScale), Splat(0.0f));
    if constexpr (General)
        head = head + v * (Splat(2.0f) * s.pivotY * lanes.spriteSizeY * inv);
    const F4 k = lanes.spriteSizeY * s.stretchLength * inv + s.velocityScale;
    const V3 tail = head - v * k;
    const V3 across = Cross(tail, head);
    const V3 width = NormalizeOrZero(V3{across.x, across.y, Splat(0.0f)});
    const F4 wx = width.x * lanes.halfX, wy = width.y * lanes.halfX;
    const V3 o = s.viewX * wx + s.viewY * wy;
    if constexpr (General)
    {
        const F4 shift = Splat(2.0f) * s.pivotX;
        const V3 offset{wx * shift, wy * shift, Splat(0.0f)};
        const V3 headWorld = s.viewToWorld.MultiplyPoint(head + offset);
        const V3 tailWorld = s.viewToWorld.MultiplyPoint(tail + offset);
        q.corner[0] = headWorld + o;
        q.corner[1] = tailWorld + o;
        q.corner[2] = tailWorld - o;
        q.corner[3] = headWorld - o;
    }
    else
    {
        const V3 tailWorld = s.viewToWorld.MultiplyPoint(tail);
        q.corner[0] = lanes.world + o;
        q.corner[1] = tailWorld + o;
        q.corner[2] = tailWorld - o;
        q.corner[3] = lanes.world - o;
    }
    q.direction[0] = NormalizeOrZero(o);
    q.direction[1] = q.direction[0];
    q.direction[2] = -q.direction[0];
    q.direction[3] = q.direction[2];
}

// Horizontal and vertical quads: the corners lie on a circle of the half size around the centre,
// a quarter turn ahead of the particle's rotation, in the plane of the two prepared axes.
template<bool General>
QUAD_INLINE void FlatCorners(const QuadSetup& s, const QuadLanes& lanes, QuadCorners& q)
{
    F4 sinPhi, cosPhi;
    SinCos(lanes.rotZ + Splat(kQuarterPi), sinPhi, cosPhi);
    const V3 e0 = s.flatA * (lanes.halfX * cosPhi) + s.flatB * (lanes.halfY * sinPhi);
    const V3 e1 = s.flatB * (lanes.halfY * cosPhi) - s.flatA * (lanes.halfX * sinPhi);
    V3 base = lanes.world;
    if constexpr (General)
    {
        F4 px, py, pz, sinT, cosT;
        PivotOffsets(s, lanes, px, py, pz);
        SinCos(lanes.rotZ, sinT, cosT);
        // Turned by -theta in the view's y-z plane: sin(-theta) = -sin(theta).
        base = base + s.viewX * px + s.viewY * (pz * cosT - py * sinT) + s.viewZ * (py * cosT + pz * sinT);
    }
    q.corner[0] = base + e0;
    q.corner[1] = base + e1;
    q.corner[2] = base - e0;
    q.corner[3] = base - e1;
    q.direction[0] = NormalizeOrZero(e0);
    q.direction[1] = NormalizeOrZero(e1);
    q.direction[2] = -q.direction[0];
    q.direction[3] = -q.direction[1];
}
} // namespace ParticleQuadDetail::PARTICLE_QUAD_ISA

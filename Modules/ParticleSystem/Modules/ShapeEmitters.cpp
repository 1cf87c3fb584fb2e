// Shape emission: the dispatcher by shape kind and arc mode, the volume shapes (sphere,
// hemisphere, boxes), the arc and radius shapes (cone, cone volume, circle, edge, torus) and the
// finishing step every group goes through.
#include "Modules/ParticleSystem/Modules/ShapeEmitters.h"
#include <cmath>
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Modules/ShapeModule.h"
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Rotation.h"

namespace
{
constexpr float kDegreesToRadians = 0.017453292f;

// The lane helpers must inline: returned by value, their vectors would go through memory.
#define LANE_INLINE inline __attribute__((always_inline))
LANE_INLINE __m128 Set(float v) { return _mm_set1_ps(v); }
LANE_INLINE __m128 Madd(__m128 a, __m128 b, __m128 c) { return _mm_add_ps(_mm_mul_ps(a, b), c); }
// Works bit by bit, so each mask lane must be all ones or all zeros, as the SSE comparisons
// produce.
LANE_INLINE __m128 Select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
// a + (b - a) · t
LANE_INLINE __m128 Lerp(__m128 a, __m128 b, __m128 t) { return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), t)); }
// (1 - r) as a draw's complement, so that r = 0 reaches the far end.
LANE_INLINE __m128 Complement(__m128 r) { return _mm_sub_ps(Set(1.0f), r); }

// Unit length, with (1, 0, 0) for vectors of no length.
LANE_INLINE Float3x4 Normalize(const Float3x4& v)
{
    const __m128 squared = Madd(v.x, v.x, Madd(v.y, v.y, _mm_mul_ps(v.z, v.z)));
    const __m128 valid = _mm_cmpgt_ps(squared, Set(1e-30f));
    // The floor keeps the division finite in lanes that are too short; `valid` then replaces their
    // result.
    const __m128 inverse = _mm_div_ps(Set(1.0f), _mm_sqrt_ps(_mm_max_ps(squared, Set(1e-30f))));
    return Float3x4{Select(valid, _mm_mul_ps(v.x, inverse), Set(1.0f)), _mm_and_ps(valid, _mm_mul_ps(v.y, inverse)),
        _mm_and_ps(valid, _mm_mul_ps(v.z, inverse))};
}

LANE_INLINE Float3x4 Transform3x3(const Matrix3x3f& m, const Float3x4& v)
{
    return Float3x4{Madd(Set(m.Get(0, 0)), v.x, Madd(Set(m.Get(0, 1)), v.y, _mm_mul_ps(Set(m.Get(0, 2)), v.z))),
        Madd(Set(m.Get(1, 0)), v.x, Madd(Set(m.Get(1, 1)), v.y, _mm_mul_ps(Set(m.Get(1, 2)), v.z))),
        Madd(Set(m.Get(2, 0)), v.x, Madd(Set(m.Get(2, 1)), v.y, _mm_mul_ps(Set(m.Get(2, 2)), v.z)))};
}

// Leaves out the translation column, as directions need. The matrix may carry a scale, so the
// result can lose its unit length and FinishPlacement normalises it afterwards.
LANE_INLINE Float3x4 TransformVector(const Matrix4x4f& m, const Float3x4& v)
{
    return Float3x4{Madd(Set(m.Get(0, 0)), v.x, Madd(Set(m.Get(0, 1)), v.y, _mm_mul_ps(Set(m.Get(0, 2)), v.z))),
        Madd(Set(m.Get(1, 0)), v.x, Madd(Set(m.Get(1, 1)), v.y, _mm_mul_ps(Set(m.Get(1, 2)), v.z))),
        Madd(Set(m.Get(2, 0)), v.x, Madd(Set(m.Get(2, 1)), v.y, _mm_mul_ps(Set(m.Get(2, 2)), v.z)))};
}

LANE_INLINE Float3x4 TransformPoint(const Matrix4x4f& m, const Float3x4& p)
{
    const Float3x4 v = TransformVector(m, p);
    return Float3x4{_mm_add_ps(v.x, Set(m.Get(0, 3))), _mm_add_ps(v.y, Set(m.Get(1, 3))), _mm_add_ps(v.z, Set(m.Get(2, 3)))};
}

LANE_INLINE Float3x4 Scale(const Float3x4& v, __m128 s)
{
    return Float3x4{_mm_mul_ps(v.x, s), _mm_mul_ps(v.y, s), _mm_mul_ps(v.z, s)};
}

// 1 - thickness as the inner fraction of a volume, never below 0.01.
float InnerFraction(float radiusThickness)
{
    // Thickness 0 gives 1, the surface alone; thickness 1 would give 0 and is held at 0.01. The
    // result is a fraction of area or volume, which DiscPoint and RandomPointInSphere4 turn into a
    // radius by a root.
    const float inner = 1.0f - radiusThickness;
    return inner > 0.01f ? inner : 0.01f;
}
float InnerRadius(float outer, float radiusThickness)
{
    // Unlike InnerFraction this is a distance: radius 2 with thickness 0.25 gives 1.5. The floor
    // of 0.01 is a distance too.
    const float inner = outer - radiusThickness * outer;
    return inner > 0.01f ? inner : 0.01f;
}

bool IsLegacyKind(int32_t type)
{
    return type == kSphereShell || type == kHemisphereShell || type == kConeShell || type == kConeVolumeShell || type == kCircleEdge;
}

// A coordinate pushed onto the box face on its side: 0.5 with the coordinate's sign.
inline __m128 ToFace(__m128 c)
{
    // Copies the sign bit alone, so -0.2 becomes -0.5 and a coordinate of 0 goes to the positive
    // face.
    const __m128 sign = _mm_and_ps(c, Set(-0.0f));
    return _mm_or_ps(Set(0.5f), sign);
}

// Everything a family needs for a call, computed once.
struct EmitCall
{
    // Held by reference and not const, since every random draw advances the generator in the
    // shape. The references point at Start's arguments and its local matrix, so an EmitCall must
    // not outlive that call.
    ShapeModule& shape;
    ParticleSystemParticles& particles;
    const Matrix3x3f& emitterRotation;
    const Matrix4x4f& shapeMatrix;
    size_t firstIndex;
    bool setAxis;
    ArcPick pick;
    int32_t mode;
};

__m128 PickValue(EmitCall& call, size_t index)
{
    // Lanes are numbered within this batch, not within the buffer: index 12 with a first index of
    // 8 gives 4, 5, 6 and 7. The random mode takes a draw here and the others take none, so the
    // mode also shifts which numbers the later draws receive.
    const __m128 lanes = _mm_add_ps(Set(float(index - call.firstIndex)), _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f));
    switch (call.mode)
    {
        case kModeRandom: return ArcRandomValue4(call.pick, call.shape.random.GetFloat());
        case kModeLoop: return ArcLoopValue4(call.pick, lanes);
        case kModePingPong: return ArcPingPongValue4(call.pick, lanes);
        default: return ArcBurstValue4(call.pick, lanes);
    }
}

// A point of the unit disc uniform by area between the radius fractions sqrt(inner) and 1.
void DiscPoint(Random4& random, __m128 cosine, __m128 sine, float inner, __m128& cx, __m128& cy)
{
    const __m128 r = random.GetFloat();
    // The mix runs from 1 at r = 0 towards `inner`, and the square root makes equal areas equally
    // likely. With inner 0.25 the radii lie between 0.5 and 1.
    const __m128 s = _mm_sqrt_ps(Madd(r, Set(inner), Complement(r)));
    cx = _mm_mul_ps(cosine, s);
    cy = _mm_mul_ps(sine, s);
}

void EmitCone(EmitCall& call, size_t index)
{
    ShapeModule& shape = call.shape;
    __m128 sine, cosine, cx, cy;
    SinCos4(PickValue(call, index), sine, cosine);
    DiscPoint(shape.random, cosine, sine, InnerFraction(shape.radiusThickness), cx, cy);
    // The direction leans by the particle's place on the unit disc: the centre goes straight along
    // z and the rim leans by the full cone angle.
    __m128 dx = cx, dy = cy;
    if (shape.randomDirectionAmount > 0.0f)
    {
        __m128 phiSine, phiCosine;
        // A second, independent disc point is the target of the random direction. Blending on the
        // disc keeps the result inside the cone; an amount of 1 cuts the link between place and
        // direction entirely.
        SinCos4(_mm_mul_ps(Set(kTwoPi), Complement(shape.random.GetFloat())), phiSine, phiCosine);
        const __m128 u = shape.random.GetFloat();
        const __m128 q = _mm_sqrt_ps(Madd(u, Set(0.01f), Complement(u)));
        const __m128 amount = Set(shape.randomDirectionAmount);
        dx = Lerp(cx, _mm_mul_ps(q, phiCosine), amount);
        dy = Lerp(cy, _mm_mul_ps(q, phiSine), amount);
    }
    const float alpha = shape.angle / 360.0f * kTwoPi;
    const __m128 radius = Set(shape.radius.value);
    const Float3x4 position{_mm_mul_ps(cx, radius), _mm_mul_ps(cy, radius), _mm_setzero_ps()};
    // Unit length holds at the rim alone, where 30 degrees gives 0.5 sideways and 0.866 forward.
    // FinishPlacement normalises the rest.
    const Float3x4 direction{_mm_mul_ps(dx, Set(std::sin(alpha))), _mm_mul_ps(dy, Set(std::sin(alpha))), Set(std::cos(alpha))};
    // The cone has spent the random direction on its own disc.
    shape.FinishPlacement(call.emitterRotation, call.shapeMatrix, call.particles, index, position, 0.0f, shape.sphericalDirectionAmount,
        shape.randomPositionAmount, direction, call.setAxis);
}

void EmitConeVolume(EmitCall& call, size_t index)
{
    ShapeModule& shape = call.shape;
    __m128 sine, cosine, cx, cy;
    SinCos4(PickValue(call, index), sine, cosine);
    DiscPoint(shape.random, cosine, sine, InnerFraction(shape.radiusThickness), cx, cy);
    const float alpha = shape.angle / 360.0f * kTwoPi;
    const __m128 radius = Set(shape.radius.value);
    const Float3x4 direction{_mm_mul_ps(cx, Set(std::sin(alpha))), _mm_mul_ps(cy, Set(std::sin(alpha))), Set(std::cos(alpha))};
    // A direction of no length adds nothing along the cone.
    const __m128 squared = Madd(direction.x, direction.x, Madd(direction.y, direction.y, _mm_mul_ps(direction.z, direction.z)));
    // Normalize turns a vector of no length into (1, 0, 0), so without the mask on the next line
    // such a particle would slide along x.
    const Float3x4 unit = Normalize(direction);
    const __m128 along = _mm_and_ps(_mm_cmpgt_ps(squared, Set(1e-30f)), _mm_mul_ps(Set(shape.length), shape.random.GetFloat()));
    // Starts on the base disc and moves along the particle's own direction, which makes the volume
    // widen with the angle. At the rim with radius 1, angle 30, length 4 and a draw of 0.5, the
    // particle moves 2 units, from x = 1 to x = 2 and z = 1.73.
    const Float3x4 position{Madd(unit.x, along, _mm_mul_ps(cx, radius)), Madd(unit.y, along, _mm_mul_ps(cy, radius)), _mm_mul_ps(unit.z, along)};
    shape.FinishPlacement(call.emitterRotation, call.shapeMatrix, call.particles, index, position, shape.randomDirectionAmount,
        shape.sphericalDirectionAmount, shape.randomPositionAmount, direction, call.setAxis);
}

void EmitCircle(EmitCall& call, size_t index)
{
    ShapeModule& shape = call.shape;
    __m128 sine, cosine;
    SinCos4(PickValue(call, index), sine, cosine);
    const __m128 d = shape.random.GetFloat();
    // The radius itself is drawn evenly between inner and outer, with no square root as in
    // DiscPoint, so rings of equal width get equal shares. A draw of 0 lands on the outer radius.
    const __m128 rho = Madd(d, Set(InnerRadius(shape.radius.value, shape.radiusThickness)), _mm_mul_ps(Complement(d), Set(shape.radius.value)));
    const Float3x4 position{_mm_mul_ps(cosine, rho), _mm_mul_ps(sine, rho), _mm_setzero_ps()};
    // The position doubles as the direction, so particles leave straight out from the centre.
    shape.FinishPlacement(call.emitterRotation, call.shapeMatrix, call.particles, index, position, shape.randomDirectionAmount,
        shape.sphericalDirectionAmount, shape.randomPositionAmount, position, call.setAxis);
}

void EmitEdge(EmitCall& call, size_t index)
{
    ShapeModule& shape = call.shape;
    const __m128 v = PickValue(call, index);
    // The pick runs from 0 to the radius and is stretched to cover both sides: with radius 3, the
    // values 0, 1.5 and 3 land at -3, 0 and 3.
    const Float3x4 position{_mm_sub_ps(_mm_add_ps(v, v), Set(shape.radius.value)), _mm_setzero_ps(), _mm_setzero_ps()};
    const Float3x4 direction{_mm_setzero_ps(), Set(1.0f), _mm_setzero_ps()};
    shape.FinishPlacement(call.emitterRotation, call.shapeMatrix, call.particles, index, position, shape.randomDirectionAmount,
        shape.sphericalDirectionAmount, shape.randomPositionAmount, direction, call.setAxis);
}

void EmitDonut(EmitCall& call, size_t index)
{
    ShapeModule& shape = call.shape;
    __m128 sine, cosine, phiSine, phiCosine;
    SinCos4(PickValue(call, index), sine, cosine);
    // The arc pick is the angle round the ring; this draw is the angle round the tube and covers a
    // full turn whatever the arc.
    SinCos4(_mm_mul_ps(Set(kTwoPi), Complement(shape.random.GetFloat())), phiSine, phiCosine);
    const Float3x4 normal{_mm_mul_ps(phiCosine, cosine), _mm_mul_ps(phiCosine, sine), phiSine};
    const __m128 d = shape.random.GetFloat();
    const __m128 rho = Madd(d, Set(InnerRadius(shape.donutRadius, shape.radiusThickness)), _mm_mul_ps(Complement(d), Set(shape.donutRadius)));
    // Distance from the z axis: the ring's radius plus the tube's offset. Radius 2 and a tube of
    // 0.5 reach 2.5 on the outside and 1.5 on the inside. The direction is the normal from the
    // tube's centre line, not from the origin.
    const __m128 ring = Madd(phiCosine, rho, Set(shape.radius.value));
    const Float3x4 position{_mm_mul_ps(ring, cosine), _mm_mul_ps(ring, sine), _mm_mul_ps(phiSine, rho)};
    shape.FinishPlacement(call.emitterRotation, call.shapeMatrix, call.particles, index, position, shape.randomDirectionAmount,
        shape.sphericalDirectionAmount, shape.randomPositionAmount, normal, call.setAxis);
}

void EmitSphere(EmitCall& call, size_t index, bool hemisphere)
{
    ShapeModule& shape = call.shape;
    Float3x4 p = Scale(RandomPointInSphere4(shape.random, InnerFraction(shape.radiusThickness)), Set(shape.radius.value));
    // Clearing the sign of z folds the lower half onto the upper one. This keeps the points evenly
    // spread and takes the same number of draws as the full sphere.
    if (hemisphere)
        p.z = _mm_andnot_ps(Set(-0.0f), p.z);
    shape.FinishPlacement(call.emitterRotation, call.shapeMatrix, call.particles, index, p, shape.randomDirectionAmount,
        shape.sphericalDirectionAmount, shape.randomPositionAmount, p, call.setAxis);
}

void EmitBox(EmitCall& call, size_t index)
{
    ShapeModule& shape = call.shape;
    const __m128 r1 = shape.random.GetFloat();
    const __m128 r2 = shape.random.GetFloat();
    const __m128 r3 = shape.random.GetFloat();
    // A unit cube round the origin; its real size comes from the scale in the shape matrix. The
    // first draw goes to z and the third to x, so reordering them moves every particle for a given
    // generator state.
    Float3x4 p{_mm_sub_ps(Set(0.5f), r3), _mm_sub_ps(Set(0.5f), r2), _mm_sub_ps(Set(0.5f), r1)};
    if (shape.type != kBox)
    {
        // The face (shell) or the free axis (edge) of each lane.
        const __m128i k = shape.random.RangeInt(0, 3);
        const bool shell = shape.type == kBoxShell;
        __m128 onAxis[3];
        for (int axis = 0; axis < 3; ++axis)
        {
            const __m128 isK = _mm_castsi128_ps(_mm_cmpeq_epi32(k, _mm_set1_epi32(axis)));
            // A shell pushes axis k to a face and leaves the other two free; an edge pushes the
            // other two and leaves k free. With k = 1 the shell fixes y, while the edge fixes x
            // and z and lets y run.
            onAxis[axis] = shell ? isK : _mm_xor_ps(isK, _mm_castsi128_ps(_mm_set1_epi32(-1)));
        }
        p.x = Select(onAxis[0], ToFace(p.x), p.x);
        p.y = Select(onAxis[1], ToFace(p.y), p.y);
        p.z = Select(onAxis[2], ToFace(p.z), p.z);
        // Pulls the coordinate in towards the centre: thickness 0.2 turns a face at 0.5 into
        // anything from 0.5 down to about 0.4. The draws happen even with thickness 0.
        p.x = _mm_mul_ps(p.x, _mm_sub_ps(Set(1.0f), _mm_mul_ps(shape.random.GetFloat(), Set(shape.boxThickness.x))));
        p.y = _mm_mul_ps(p.y, _mm_sub_ps(Set(1.0f), _mm_mul_ps(shape.random.GetFloat(), Set(shape.boxThickness.y))));
        p.z = _mm_mul_ps(p.z, _mm_sub_ps(Set(1.0f), _mm_mul_ps(shape.random.GetFloat(), Set(shape.boxThickness.z))));
    }
    const Float3x4 up{_mm_setzero_ps(), _mm_setzero_ps(), Set(1.0f)};
    shape.FinishPlacement(call.emitterRotation, call.shapeMatrix, call.particles, index, p, shape.randomDirectionAmount,
        shape.sphericalDirectionAmount, shape.randomPositionAmount, up, call.setAxis);
}

// The comparison is exact on purpose of use: a matrix that is nearly the identity just goes
// through the full transform, which gives the right result at more cost.
bool IsIdentity(const Matrix4x4f& m)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (m.Get(r, c) != (r == c ? 1.0f : 0.0f))
                return false;
    return true;
}

bool IsIdentity(const Matrix3x3f& m)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (m.Get(r, c) != (r == c ? 1.0f : 0.0f))
                return false;
    return true;
}

void StoreLanes(float* channel, size_t index, __m128 v)
{
    // An aligned store: channel + index must be on a 16-byte boundary, or the instruction faults.
    _mm_store_ps(channel + index, v);
}
}

#undef LANE_INLINE

void ShapeModule::Start(const Vector3f& shapeScale, ParticleSystemParticles& particles, float timingScale, float timingOffset,
    const Matrix3x3f& emitterRotation, size_t firstIndex, bool setAxis, uint32_t emitted)
{
    const bool meshKind = type == kMesh || type == kMeshRenderer || type == kSkinnedMeshRenderer;
    // Returns before any draw or write, so for these kinds the particles keep the values they came
    // with. Mesh kinds need both the mesh and its data.
    if (type < 0 || type > kDonut || IsLegacyKind(type) || (meshKind && (cachedMesh == nullptr || !HoldsMeshData())))
        return;
    Matrix4x4f shapeMatrix;
    const Vector3f euler(m_Rotation.x * kDegreesToRadians, m_Rotation.y * kDegreesToRadians, m_Rotation.z * kDegreesToRadians);
    shapeMatrix.SetTRS(m_Position, EulerToQuaternion(euler, kOrderZXY), Vector3f(m_Scale.x * shapeScale.x, m_Scale.y * shapeScale.y, m_Scale.z * shapeScale.z));
    // FinishPlacement reads both flags, so they must be set before the first particle is emitted,
    // and again on every call because the scale and rotation are arguments.
    m_ShapeIsIdentity = IsIdentity(shapeMatrix);
    m_EmitterRotationIsIdentity = IsIdentity(emitterRotation);
    if (meshKind)
        return EmitFromMesh(particles, emitterRotation, shapeMatrix, firstIndex, setAxis);

    const bool isEdge = type == kEdge;
    // An edge distributes its particles along its radius; the other shapes that use a pick
    // distribute them round their arc.
    const MultiModeParameter& parameter = isEdge ? radius : arc;
    EmitCall call{*this, particles, emitterRotation, shapeMatrix, firstIndex, setAxis, ArcPick{}, parameter.mode};
    // The spread becomes a snapping step as a share of the span: radius 4 with spread 0.25 places
    // particles at steps of 1.
    if (isEdge)
        call.pick = ArcPick{radius.value, radius.value * radius.spread, radiusLoopPhase, radiusLoopPhasePrevious, timingScale, timingOffset,
            BurstDivisions(emitted, false)};
    else
    {
        const float span = arc.value / 360.0f * kTwoPi;
        // Arc phases count full turns, whatever the arc's span, so a phase of 0.5 means pi
        // radians. The exact test for 360 degrees tells BurstDivisions that the two ends of the
        // arc meet.
        call.pick = ArcPick{span, arc.spread * span, kTwoPi * arcLoopPhase, kTwoPi * arcLoopPhasePrevious, timingScale, timingOffset,
            BurstDivisions(emitted, arc.value == 360.0f)};
    }

    void (*emit)(EmitCall&, size_t) = nullptr;
    switch (type)
    {
        case kSphere: emit = [](EmitCall& c, size_t i) { EmitSphere(c, i, false); }; break;
        case kHemisphere: emit = [](EmitCall& c, size_t i) { EmitSphere(c, i, true); }; break;
        case kBox: case kBoxShell: case kBoxEdge: emit = &EmitBox; break;
        case kCone: emit = &EmitCone; break;
        case kConeVolume: emit = &EmitConeVolume; break;
        case kCircle: emit = &EmitCircle; break;
        case kEdge: emit = &EmitEdge; break;
        default: emit = &EmitDonut; break;
    }
    // Works in groups of four, and the last group may run past the count: particles 8 and 9 still
    // write lanes 8 to 11. The channels need room for that, and firstIndex must be a multiple of 4
    // for the aligned stores.
    for (size_t i = firstIndex; i < particles.GetCount(); i += 4)
        emit(call, i);
}

// Blends the direction, shifts the position, applies the shape and emitter transforms, then writes
// the lanes. The spherical blend comes before the position shift, so it uses the unshifted
// position. Each random step draws only when its amount is above 0, so turning one on shifts the
// draws that follow.
void ShapeModule::FinishPlacement(const Matrix3x3f& emitterRotation, const Matrix4x4f& shapeMatrix, ParticleSystemParticles& particles,
    size_t index, Float3x4 positions, float randomDirection, float sphericalDirection, float randomPosition, Float3x4 directions, bool setAxis)
{
    Float3x4 d = Normalize(directions);
    if (randomDirection > 0.0f)
    {
        const Float3x4 r = RandomUnitVector4(random);
        const __m128 amount = Set(randomDirection);
        // Blending shortens the vector: halfway between (0, 0, 1) and (1, 0, 0) is (0.5, 0, 0.5).
        // It stays that way until the normalisation after the shape transform.
        d = Float3x4{Lerp(d.x, r.x, amount), Lerp(d.y, r.y, amount), Lerp(d.z, r.z, amount)};
    }
    if (sphericalDirection > 0.0f)
    {
        // A particle exactly at the shape's origin has no outward direction and gets (1, 0, 0)
        // from Normalize.
        const Float3x4 n = Normalize(positions);
        const __m128 amount = Set(sphericalDirection);
        d = Float3x4{Lerp(d.x, n.x, amount), Lerp(d.y, n.y, amount), Lerp(d.z, n.z, amount)};
    }
    if (randomPosition > 0.0f)
    {
        // The shift has exactly the length randomPosition, in a random direction. It happens
        // before the shape transform, so the shape's scale stretches it too.
        const Float3x4 r = Scale(RandomUnitVector4(random), Set(randomPosition));
        positions = Float3x4{_mm_add_ps(positions.x, r.x), _mm_add_ps(positions.y, r.y), _mm_add_ps(positions.z, r.z)};
    }
    // The default shape transform and local simulation leave their transforms out.
    Float3x4 position = m_ShapeIsIdentity ? positions : TransformPoint(shapeMatrix, positions);
    // Normalised even when the shape transform is skipped, because the blends above may have
    // shortened the vector.
    Float3x4 direction = Normalize(m_ShapeIsIdentity ? d : TransformVector(shapeMatrix, d));
    if (!m_EmitterRotationIsIdentity)
    {
        // Nothing is normalised after this, so emitterRotation must be a pure rotation for the
        // directions to keep unit length.
        position = Transform3x3(emitterRotation, position);
        direction = Transform3x3(emitterRotation, direction);
    }

    float* px = particles.Channel(kParticlePositionX);
    float* py = particles.Channel(kParticlePositionY);
    float* pz = particles.Channel(kParticlePositionZ);
    // Positions are added to what the channel already holds, so it must be initialised beforehand.
    // Velocities are overwritten with the bare unit direction; no speed is applied here.
    StoreLanes(px, index, _mm_add_ps(_mm_load_ps(px + index), position.x));
    StoreLanes(py, index, _mm_add_ps(_mm_load_ps(py + index), position.y));
    StoreLanes(pz, index, _mm_add_ps(_mm_load_ps(pz + index), position.z));
    StoreLanes(particles.Channel(kParticleVelocityX), index, direction.x);
    StoreLanes(particles.Channel(kParticleVelocityY), index, direction.y);
    StoreLanes(particles.Channel(kParticleVelocityZ), index, direction.z);

    const bool aligns = particles.UsesRotation3D() && alignToDirection;
    const bool setsAxis = particles.UsesAxisOfRotation() && setAxis;
    if (!aligns && !setsAxis)
        return;
    alignas(16) float dx[4], dy[4], dz[4];
    _mm_store_ps(dx, d.x);
    _mm_store_ps(dy, d.y);
    _mm_store_ps(dz, d.z);
    if (aligns)
    {
        float* rx = particles.Channel(kParticleRotationX) + index;
        float* ry = particles.Channel(kParticleRotationY) + index;
        for (int k = 0; k < 4; ++k)
        {
            // Squared length in the xz plane. Near 0 the heading is undefined, so such lanes take
            // the fixed angles below.
            const float flat = dx[k] * dx[k] + dz[k] * dz[k];
            if (flat > 1e-30f)
            {
                // Pitch from the height against the flat length, then heading round y, both added
                // to the start rotation. Direction (0, 0, -1) gives no turn and (1, 0, 0) a
                // heading of a quarter turn. The ratios alone matter, so d need not have unit
                // length.
                rx[k] += std::atan2(-dy[k], std::sqrt(flat));
                ry[k] += std::atan2(dx[k], -dz[k]);
            }
            else
            {
                // Straight up or down: the pitch is a quarter turn and the heading is arbitrary.
                const float quarter = dy[k] > 0.0f ? -1.57079632679f : 1.57079632679f;
                rx[k] += quarter;
                ry[k] += quarter;
            }
        }
    }
    if (setsAxis)
    {
        alignas(16) float wx[4], wy[4];
        _mm_store_ps(wx, position.x);
        _mm_store_ps(wy, position.y);
        for (int k = 0; k < 4; ++k)
        {
            // The axis turns the particle away from +Z towards its direction, or round +Z from its position.
            Vector3f axis(-dy[k], dx[k], 0.0f);
            // Less than 0.1 sideways is too close to the z axis to give a steady axis, so the
            // particle's offset from the z axis is used instead. Direction (0, 0, 1) at position
            // (2, 0, 0) gives the axis (0, 1, 0).
            if (axis.x * axis.x + axis.y * axis.y <= 0.01f)
                axis = Vector3f(-wy[k], wx[k], 0.0f);
            const float squared = axis.x * axis.x + axis.y * axis.y;
            // If the position is too close to the z axis as well, the y axis is the last resort,
            // which also avoids dividing by 0.
            axis = squared <= 0.01f ? Vector3f(0.0f, 1.0f, 0.0f) : axis / std::sqrt(squared);
            particles.Channel(kParticleAxisOfRotationX)[index + k] = axis.x;
            particles.Channel(kParticleAxisOfRotationY)[index + k] = axis.y;
            particles.Channel(kParticleAxisOfRotationZ)[index + k] = axis.z;
        }
    }
}

// ---- Lane helpers -------------------------------------------------------------------------------

void SinCos4(__m128 angle, __m128& sine, __m128& cosine)
{
    // Reduced to an eighth of a turn by multiples of pi/4 taken in three parts, then the minimax
    // polynomials of both functions on [-pi/4, pi/4], swapped and signed by the octant.
    const __m128 signMask = Set(-0.0f);
    __m128 x = _mm_andnot_ps(signMask, angle);
    __m128 signSin = _mm_and_ps(angle, signMask);
    // Counts eighths of a turn, and the next line rounds odd counts up to even, so the remainder
    // falls between -pi/4 and pi/4. Angle 2.0 gives 2.55, hence j = 2 and a remainder of 0.429.
    // The count must fit a 32-bit integer.
    __m128i j = _mm_cvttps_epi32(_mm_mul_ps(x, Set(1.27323954473516f)));
    j = _mm_and_si128(_mm_add_epi32(j, _mm_set1_epi32(1)), _mm_set1_epi32(~1));
    const __m128 y = _mm_cvtepi32_ps(j);
    // Bit 4 of j marks the second half turn, where the sine changes sign; the shift by 29 moves it
    // into the float's sign bit.
    const __m128 swapSin = _mm_castsi128_ps(_mm_slli_epi32(_mm_and_si128(j, _mm_set1_epi32(4)), 29));
    // With bit 2 of j clear, the sine polynomial gives the sine; with it set, the two swap. For
    // angle 2.0 the sine is cos(0.429) = 0.909 and the cosine is -sin(0.429) = -0.416.
    const __m128 polyMask = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(j, _mm_set1_epi32(2)), _mm_setzero_si128()));
    const __m128 signCos = _mm_castsi128_ps(_mm_slli_epi32(_mm_andnot_si128(_mm_sub_epi32(j, _mm_set1_epi32(2)), _mm_set1_epi32(4)), 29));
    signSin = _mm_xor_ps(signSin, swapSin);
    // The three constants add up to pi/4. Subtracting the coarse part first keeps low digits that
    // a single rounded product would lose, so the three steps must not be merged or reordered.
    x = _mm_sub_ps(x, _mm_mul_ps(y, Set(0.78515625f)));
    x = _mm_sub_ps(x, _mm_mul_ps(y, Set(2.4187564849853515625e-4f)));
    x = _mm_sub_ps(x, _mm_mul_ps(y, Set(3.77489497744594108e-8f)));
    const __m128 z = _mm_mul_ps(x, x);
    __m128 c = Madd(Set(2.443315711809948e-5f), z, Set(-1.388731625493765e-3f));
    c = Madd(c, z, Set(4.166664568298827e-2f));
    c = _mm_mul_ps(_mm_mul_ps(c, z), z);
    c = _mm_add_ps(_mm_sub_ps(c, _mm_mul_ps(z, Set(0.5f))), Set(1.0f));
    __m128 s = Madd(Set(-1.9515295891e-4f), z, Set(8.3321608736e-3f));
    s = Madd(s, z, Set(-1.6666654611e-1f));
    s = Madd(_mm_mul_ps(s, z), x, x);
    sine = _mm_xor_ps(Select(polyMask, s, c), signSin);
    cosine = _mm_xor_ps(Select(polyMask, c, s), signCos);
}

__m128 CubeRoot4(__m128 x)
{
    // A third of the exponent as the first guess, then Newton steps y = (2y + x / y²) / 3.
    __m128i bits = _mm_castps_si128(x);
    const __m128 third = Set(1.0f / 3.0f);
    // Dividing the bit pattern by 3 divides the exponent, and the constant restores the bias. For
    // x = 1 the guess is about 0.981, and one Newton step brings it to about 1.0004. The input
    // must be above 0.
    __m128i guess = _mm_add_epi32(_mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(bits), third)), _mm_set1_epi32(709921077));
    __m128 y = _mm_castsi128_ps(guess);
    for (int step = 0; step < 3; ++step)
        y = _mm_mul_ps(_mm_add_ps(_mm_add_ps(y, y), _mm_div_ps(x, _mm_mul_ps(y, y))), third);
    return y;
}

Float3x4 RandomUnitVector4(Random4& random)
{
    // On a sphere, bands of equal height have equal area, so an even z together with an even angle
    // spreads the points evenly over the surface.
    const __m128 z = _mm_sub_ps(Set(1.0f), _mm_mul_ps(Set(2.0f), random.GetFloat()));
    __m128 sine, cosine;
    SinCos4(_mm_mul_ps(Set(kTwoPi), Complement(random.GetFloat())), sine, cosine);
    // The clamp keeps rounding from handing the root a negative number, which would give NaN.
    const __m128 s = _mm_sqrt_ps(_mm_max_ps(_mm_setzero_ps(), _mm_sub_ps(Set(1.0f), _mm_mul_ps(z, z))));
    return Float3x4{_mm_mul_ps(cosine, s), _mm_mul_ps(sine, s), z};
}

Float3x4 RandomPointInSphere4(Random4& random, float inner)
{
    const Float3x4 unit = RandomUnitVector4(random);
    const __m128 w = random.GetFloat();
    // The cube root makes equal volumes equally likely. `inner` is therefore a share of the
    // volume: 0.125 keeps the points between radius 0.5 and 1.
    return Scale(unit, CubeRoot4(Madd(w, Set(inner), Complement(w))));
}

namespace
{
// Down to a multiple of `step` when that is above 0.
__m128 Snap(__m128 v, float step)
{
    // Written as a negation so that a NaN step also returns the value unchanged. Otherwise step
    // 0.25 takes 0.6 down to 0.5.
    if (!(step > 0.0f))
        return v;
    return _mm_mul_ps(Floor4(_mm_div_ps(v, Set(step))), Set(step));
}

// The loop value before wrapping: it sweeps back from `now` to `previous` over the step's particles.
__m128 SweepValue(const ArcPick& pick, __m128 lanes)
{
    // Time runs backwards through the batch: t = 0 is the current phase and t = 1 the previous
    // one. With now 0.5, previous 0.3, scale 0.25 and offset 0, lane 2 has t = 0.5 and gets 0.4.
    // The clamp keeps lanes outside the step at its ends.
    __m128 t = _mm_mul_ps(_mm_add_ps(lanes, Set(pick.timingOffset)), Set(pick.timingScale));
    t = _mm_min_ps(_mm_max_ps(t, _mm_setzero_ps()), Set(1.0f));
    return Snap(Madd(t, Set(pick.previous - pick.now), Set(pick.now)), pick.step);
}
}

__m128 ArcRandomValue4(const ArcPick& pick, __m128 r)
{
    if (pick.step > 0.0f)
    {
        // Rounds the number of steps up, so a last, partial step is as likely as a whole one. Span
        // 1 with step 0.4 gives 2.5, hence 3 divisions, and r = 0.5 gives 0.6, snapped to 0.4.
        const float quotient = pick.span / pick.step;
        float divisions = std::nearbyint(quotient);
        if (divisions < quotient)
            divisions += 1.0f;
        return Snap(_mm_mul_ps(_mm_mul_ps(Complement(r), Set(divisions)), Set(pick.step)), pick.step);
    }
    return _mm_mul_ps(Complement(r), Set(pick.span));
}

__m128 ArcLoopValue4(const ArcPick& pick, __m128 lanes)
{
    // An empty span has nowhere to loop to: every particle sits at its start, as the random and
    // burst picks put it.
    if (pick.span == 0.0f)
        return _mm_setzero_ps();
    const __m128 v = SweepValue(pick, lanes);
    const __m128 span = Set(pick.span);
    // The remainder keeps the sign of v, so the next line lifts negative ones by a span: with span
    // 2, 5 becomes 1 and -0.5 becomes 1.5. Phases can therefore run backwards.
    const __m128 wrapped = _mm_sub_ps(v, _mm_mul_ps(Truncate4(_mm_div_ps(v, span)), span));
    return _mm_add_ps(wrapped, _mm_and_ps(_mm_cmplt_ps(wrapped, _mm_setzero_ps()), span));
}

__m128 ArcPingPongValue4(const ArcPick& pick, __m128 lanes)
{
    // Returns before the division by the span below.
    if (pick.span == 0.0f)
        return _mm_setzero_ps();
    __m128 x = _mm_mul_ps(SweepValue(pick, lanes), Set(1.0f / pick.span));
    // Reduces to a period of two spans, one out and one back. Dropping the sign mirrors negative
    // phases, so -0.25 acts like 0.25.
    x = _mm_andnot_ps(Set(-0.0f), _mm_sub_ps(x, _mm_mul_ps(Truncate4(_mm_mul_ps(x, Set(0.5f))), Set(2.0f))));
    const __m128 back = _mm_cmpge_ps(x, Set(1.0f));
    // The way back: 1.25 spans become 0.75. The small offset keeps the turning point just below 1;
    // at exactly 1 the floor in the next line would throw it back to 0.
    x = Select(back, _mm_sub_ps(_mm_sub_ps(Set(2.0f), x), Set(0.000001f)), x);
    return _mm_mul_ps(_mm_sub_ps(x, Floor4(x)), Set(pick.span));
}

__m128 ArcBurstValue4(const ArcPick& pick, __m128 lanes)
{
    // Spaces the batch evenly by particle number, without a random draw or the loop phases.
    return Snap(_mm_mul_ps(_mm_mul_ps(lanes, Set(1.0f / pick.burstDivisions)), Set(pick.span)), pick.step);
}

float BurstDivisions(uint32_t emitted, bool fullCircle)
{
    // On a full circle the last particle must not land on the first: 4 particles use 4 divisions,
    // at 0, 90, 180 and 270 degrees. An open arc fills both ends: 4 particles over 180 degrees use
    // 3 divisions, at 0, 60, 120 and 180. The minimum of 1 avoids a division by 0 and the unsigned
    // wrap of 0 - 1.
    if (fullCircle)
        return emitted > 0 ? float(emitted) : 1.0f;
    return emitted > 1 ? float(emitted - 1) : 1.0f;
}

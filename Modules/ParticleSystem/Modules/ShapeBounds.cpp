// The shape module's per-step loop phases and its share of the procedural bounds.
#include <algorithm>
#include <cmath>
#include <limits>
#include "Modules/ParticleSystem/Core/ParticleSystemMainSettings.h"
#include "Modules/ParticleSystem/Core/ParticleSystemState.h"
#include "Modules/ParticleSystem/Modules/ShapeEmitters.h"
#include "Modules/ParticleSystem/Modules/ShapeModule.h"
#include "Runtime/Geometry/MinMaxAABB.h"

namespace
{

// The loop speed at t with the random factor 1: the random modes run at their upper bound.
float LoopSpeed(const MinMaxCurve& speed, float t)
{
    return speed.Evaluate(t, 1.0f);
}

Vector3f MultiplyAxes(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x * b.x, a.y * b.y, a.z * b.z);
}

// Serves both as a box of start positions and as a per-axis interval of start directions.
struct BoundsRange
{
    Vector3f min;
    Vector3f max;
};

// Writes the box of start positions in the shape's own space, before any scale. On false `box` is
// left untouched, which is how CalculateBounds keeps the bounds it was given.
bool ShapeBox(const ShapeModule& shape, BoundsRange& box)
{
    const float r = shape.radius.value;
    const float d = shape.donutRadius;
    const float alpha = shape.angle / 360.0f * kTwoPi;
    switch (shape.type)
    {
        case kSphere: box = {Vector3f(-r, -r, -r), Vector3f(r, r, r)}; return true;
        case kHemisphere: box = {Vector3f(-r, -r, 0.0f), Vector3f(r, r, r)}; return true;
        case kCone: box = {Vector3f(-r, -r, 0.0f), Vector3f(r, r, 0.0f)}; return true;
        case kBox: case kBoxShell: case kBoxEdge: box = {Vector3f(-0.5f, -0.5f, -0.5f), Vector3f(0.5f, 0.5f, 0.5f)}; return true;
        case kMesh: case kMeshRenderer: case kSkinnedMeshRenderer:
            box = {shape.cachedMeshBounds.m_Center - shape.cachedMeshBounds.m_Extent, shape.cachedMeshBounds.m_Center + shape.cachedMeshBounds.m_Extent};
            return true;
        case kConeVolume:
        {
            // Rim particles leave along the sine and cosine of the cone angle, so the far end is
            // wider than the base by sin(alpha) * length. Radius 1, angle 30 and length 4 give a
            // reach of 3 and a depth of about 3.46.
            const float reach = r + std::sin(alpha) * shape.length;
            box = {Vector3f(-reach, -reach, 0.0f), Vector3f(reach, reach, std::cos(alpha) * shape.length)};
            return true;
        }
        case kCircle: box = {Vector3f(-r, -r, -0.1f), Vector3f(r, r, 0.1f)}; return true;
        case kEdge: box = {Vector3f(-r, -0.1f, -0.1f), Vector3f(r, 0.1f, 0.1f)}; return true;
        case kDonut: box = {Vector3f(-(r + d), -(r + d), -d), Vector3f(r + d, r + d, d)}; return true;
        default: return false;  // legacy kinds are converted on load; they keep the bounds given
    }
}

// Gives the interval per axis along which CalculateBounds sweeps the box. A random direction can
// point anywhere, hence the full range; the cone is exempt because EmitCone blends its randomness
// inside its own disc and passes 0 on to FinishPlacement.
BoundsRange DirectionRange(const ShapeModule& shape)
{
    const float sine = std::sin(shape.angle / 360.0f * kTwoPi);
    const BoundsRange all = {Vector3f(-1.0f, -1.0f, -1.0f), Vector3f(1.0f, 1.0f, 1.0f)};
    if (shape.randomDirectionAmount > 0.0f && shape.type != kCone)
        return all;
    switch (shape.type)
    {
        case kSphere: case kMesh: case kCircle: case kMeshRenderer: case kSkinnedMeshRenderer: case kDonut: return all;
        case kHemisphere: return {Vector3f(-1.0f, -1.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)};
        // The disc coordinates reach at most 1 and are multiplied by the sine, so at 30 degrees x
        // and y stay within 0.5 either way.
        case kCone: case kConeVolume: return {Vector3f(-sine, -sine, 0.0f), Vector3f(sine, sine, 1.0f)};
        case kBox: case kBoxShell: case kBoxEdge: return {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f)};
        case kEdge: return {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f)};
        default:
        {
            // Legacy kinds reach nowhere: the empty range adds nothing to the box.
            const float inf = std::numeric_limits<float>::infinity();
            return {Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf)};
        }
    }
}

float BoundsAxis(const Vector3f& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }
float& BoundsAxis(Vector3f& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }
}

void ShapeModule::UpdateLoopPhases(const ParticleSystemMainSettings& settings, const ParticleSystemState& state, float dt)
{
    const float t = state.time / settings.lengthInSec;
    // The old phase must be saved before the advance, because the loop picks spread a step's
    // particles between the two values. Speed 2 and dt 0.02 move the phase on by 0.04. It is not
    // wrapped here; the picks wrap it.
    radiusLoopPhasePrevious = radiusLoopPhase;
    radiusLoopPhase += LoopSpeed(radius.speed, t) * dt;
    arcLoopPhasePrevious = arcLoopPhase;
    arcLoopPhase += LoopSpeed(arc.speed, t) * dt;
}

void ShapeModule::CalculateBounds(MinMaxAABB& bounds, const Vector3f& shapeScale, float& nearDistance, float& farDistance) const
{
    BoundsRange box = {bounds.m_Min, bounds.m_Max};
    if (ShapeBox(*this, box))
        box = {MultiplyAxes(MultiplyAxes(box.min, m_Scale), shapeScale), MultiplyAxes(MultiplyAxes(box.max, m_Scale), shapeScale)};
    // With the full direction range a negative distance would not widen the box: far = -3 gives lo
    // + 3 and hi - 3, both inside it. The caller gets the absolute values back through the
    // references.
    if (randomDirectionAmount > 0.0f && type != kCone)
    {
        nearDistance = std::fabs(nearDistance);
        farDistance = std::fabs(farDistance);
    }
    const BoundsRange directions = DirectionRange(*this);
    for (int i = 0; i < 3; ++i)
    {
        float& lo = BoundsAxis(box.min, i);
        float& hi = BoundsAxis(box.max, i);
        const float dirMin = BoundsAxis(directions.min, i);
        const float dirMax = BoundsAxis(directions.max, i);
        // Carries each side outward by the far distance: a z side of 0 to 4 with directions 0 to 1
        // and far = 5 becomes 0 to 9.
        lo = std::min(lo, lo + farDistance * dirMin);
        hi = std::max(hi, hi + farDistance * dirMax);
        // The near distance is measured from the origin, not from the box. Both products are tried
        // because a negative one swaps their order: near = -2 with directions 0 to 1 pulls lo down
        // to -2.
        lo = std::min({lo, nearDistance * dirMin, nearDistance * dirMax});
        hi = std::max({hi, nearDistance * dirMin, nearDistance * dirMax});
    }
    bounds.m_Min = box.min;
    bounds.m_Max = box.max;
}

// Script calls of the static GeometryUtility: planes against boxes, the frustum planes of a
// matrix and the box of transformed points. Arrays are checked before anything is written,
// since raising unwinds past native frames.
#include <cmath>
#include <limits>
#include "Runtime/Camera/CameraBindingBlocks.h"
#include "Runtime/Camera/Component/RenderingHelpers.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Geometry/PlaneCulling.h"
#include "Runtime/Graphics/RendererBounds.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
const int32_t kScriptFrustumPlaneCount = 6;

Plane* ScriptPlaneElements(ScriptingArrayPtr planes, int32_t count)
{
    return count > 0 ? static_cast<Plane*>(GetScriptingArrayElementPtr(planes, 0, int32_t(sizeof(Plane)))) : nullptr;
}

// All six planes of an array of exactly six, otherwise one mask bit per plane: planes past the
// 32nd are not tested.
uint32_t ScriptPlaneMask(int32_t count)
{
    if (count == kScriptFrustumPlaneCount)
        return 0x3Fu;
    if (count >= 32)
        return 0xFFFFFFFFu;
    return (1u << count) - 1u;
}

bool GeometryUtility_INTERNAL_CALL_TestPlanesAABB(ScriptingArrayPtr planes, const AABB* bounds)
{
    if (planes == nullptr)
        RaiseArgumentNullException("planes");
    const int32_t count = GetScriptingArrayLength(planes);
    return IntersectAABBPlaneMask(*bounds, ScriptPlaneElements(planes, count), ScriptPlaneMask(count));
}

void GeometryUtility_INTERNAL_CALL_Internal_ExtractPlanes(ScriptingArrayPtr planes, const Matrix4x4f* matrix)
{
    if (planes == nullptr)
        RaiseArgumentNullException("planes");
    // Six planes are written: a shorter array would be written past its end.
    const int32_t count = GetScriptingArrayLength(planes);
    if (count < kScriptFrustumPlaneCount)
        RaiseArgumentException("Planes array must be of length 6 (given %d)", count);
    ExtractProjectionPlanes(*matrix, ScriptPlaneElements(planes, count));
}

void GeometryUtility_INTERNAL_CALL_Internal_CalculateBounds(ScriptingArrayPtr positions, const Matrix4x4f* transform, AABB* out)
{
    if (positions == nullptr)
        RaiseArgumentNullException("positions");
    const int32_t count = GetScriptingArrayLength(positions);
    const Vector3f* points = count > 0 ? static_cast<const Vector3f*>(GetScriptingArrayElementPtr(positions, 0, int32_t(sizeof(Vector3f)))) : nullptr;
    CalculatePointsBounds(*out, *transform, points, uint32_t(count > 0 ? count : 0));
}

#define GEOMETRY_CALL(name) {"TovanEngine.GeometryUtility::" #name, reinterpret_cast<const void*>(GeometryUtility_##name)}
const InternalCallEntry kGeometryUtilityCalls[] = {
    GEOMETRY_CALL(INTERNAL_CALL_TestPlanesAABB),
    GEOMETRY_CALL(INTERNAL_CALL_Internal_ExtractPlanes),
    GEOMETRY_CALL(INTERNAL_CALL_Internal_CalculateBounds),
    {nullptr, nullptr},
};
#undef GEOMETRY_CALL
}

void RegisterGeometryUtilityBindings()
{
    RegisterInternalCallBlock(kGeometryUtilityCalls);
}

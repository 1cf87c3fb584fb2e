// Script entries of the static line utility: the polyline simplification over a script's lists,
// answering either the kept points or their indices.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Geometry/PolylineSimplification.h"
#include "Runtime/Graphics/Lines/LineBindings.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Bindings/ScriptingListFilling.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
// The input list's points; raises for a list that cannot be read, before anything is written.
template<class V>
const V* InputPoints(ScriptingObjectPtr list, int32_t& count)
{
    ScriptingArrayPtr items = nullptr;
    count = 0;
    if (!ReadScriptingList(list, items, count))
        RaiseArgumentNullException("points");
    // Null comes back only when there is no positive count, since an empty list has no element 0
    // whose address could be taken.
    return count > 0 ? static_cast<const V*>(GetScriptingArrayElementPtr(items, 0, int32_t(sizeof(V)))) : nullptr;
}

// The size of V picks the simplifier at compile time, so V has to be Vector3f or Vector2f: any
// other type would compile this far and be treated as one of the two by its size alone. The branch
// not taken is discarded, so the input pointer need only suit the chosen call.
template<class V>
void Keep(const V* input, int32_t count, float tolerance, dynamic_array<int32_t>& keep)
{
    if constexpr (sizeof(V) == sizeof(Vector3f))
        SimplifyPolyline3D(input, count, tolerance, keep);
    else
        SimplifyPolyline2D(input, count, tolerance, keep);
}

// Every argument is checked before the index list is made: raising unwinds past native frames.
template<class V>
void PointsToKeep(ScriptingObjectPtr points, float tolerance, ScriptingObjectPtr pointsToKeep)
{
    int32_t count = 0;
    const V* input = InputPoints<V>(points, count);
    // Tested after the points, so when both arguments are bad the exception names the points. It
    // must stay above the array below, whose destructor a raise would skip.
    if (pointsToKeep == nullptr)
        RaiseArgumentNullException("pointsToKeep");
    dynamic_array<int32_t> keep(kMemTempAlloc);
    Keep<V>(input, count, tolerance, keep);
    (void)FillScriptingList(pointsToKeep, GetCommonScriptingClasses().Class(kCommonInt32), int32_t(sizeof(int32_t)), keep.data(), int32_t(keep.size()));
}

// Works as PointsToKeep does up to the indices, then uses them to pick points out of the input.
// The element class must describe the same type as V, because V alone sets the stride and the
// copy.
template<class V>
void SimplifiedPoints(ScriptingObjectPtr points, float tolerance, ScriptingObjectPtr simplified, CoreScriptingClassIndex elementClass)
{
    int32_t count = 0;
    const V* input = InputPoints<V>(points, count);
    if (simplified == nullptr)
        RaiseArgumentNullException("simplifiedPoints");
    dynamic_array<int32_t> keep(kMemTempAlloc);
    Keep<V>(input, count, tolerance, keep);
    const int32_t kept = int32_t(keep.size());
    // The fill is opened with the final count, so the kept indices must be known first. A null
    // array ends the call without the closing step.
    ScriptingArrayPtr out = BeginScriptingListFill(simplified, GetCoreScriptingClasses().Class(elementClass), int32_t(sizeof(V)), kept);
    if (out == nullptr)
        return;
    // With kept indices 0, 3, 7 the output slots 0, 1, 2 receive input points 0, 3 and 7.
    for (int32_t j = 0; j < kept; ++j)
        *static_cast<V*>(GetScriptingArrayElementPtr(out, j, int32_t(sizeof(V)))) = input[keep[size_t(j)]];
    EndScriptingListFill(simplified, kept);
}

void LU_GeneratePointsToKeep3D(ScriptingObjectPtr points, float tolerance, ScriptingObjectPtr pointsToKeep) { PointsToKeep<Vector3f>(points, tolerance, pointsToKeep); }
void LU_GeneratePointsToKeep2D(ScriptingObjectPtr points, float tolerance, ScriptingObjectPtr pointsToKeep) { PointsToKeep<Vector2f>(points, tolerance, pointsToKeep); }
void LU_GenerateSimplifiedPoints3D(ScriptingObjectPtr points, float tolerance, ScriptingObjectPtr simplified) { SimplifiedPoints<Vector3f>(points, tolerance, simplified, kCoreVector3); }
void LU_GenerateSimplifiedPoints2D(ScriptingObjectPtr points, float tolerance, ScriptingObjectPtr simplified) { SimplifiedPoints<Vector2f>(points, tolerance, simplified, kCoreVector2); }

// The name after LU_ doubles as the script method's name, so renaming a function changes the entry
// it registers. The cast drops the signature, so the compiler cannot notice parameters that differ
// from the script's declaration.
#define LU_CALL(name) {"TovanEngine.LineUtility::" #name, reinterpret_cast<const void*>(LU_##name)}
// The table is handed over without a separate count, so the null pair stays last and new entries
// go above it.
const InternalCallEntry kLineUtilityCalls[] = {
    LU_CALL(GeneratePointsToKeep3D),
    LU_CALL(GeneratePointsToKeep2D),
    LU_CALL(GenerateSimplifiedPoints3D),
    LU_CALL(GenerateSimplifiedPoints2D),
    {nullptr, nullptr},
};
#undef LU_CALL
}

void RegisterLineUtilityBindings()
{
    RegisterInternalCallBlock(kLineUtilityCalls);
}

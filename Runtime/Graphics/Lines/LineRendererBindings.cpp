// Script entries of line renderers: the shared drawing settings and the line's own points. A null
// or destroyed receiver raises the null-reference exception before anything changes.
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Graphics/Lines/LineBindings.h"
#include "Runtime/Graphics/Lines/LineParameterCalls.h"
#include "Runtime/Graphics/Lines/LineRenderer.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
// Receiver turns the script object into its LineRenderer, or raises, so the entries below use the
// reference without a check of their own.
typedef LineParameterCalls<LineRenderer> Calls;

// Null for an empty array, which has no element 0 to point at. SetPositions then copies nothing,
// and GetPositions answers 0.
Vector3f* Vector3Elements(ScriptingArrayPtr array)
{
    return GetScriptingArrayLength(array) != 0 ? static_cast<Vector3f*>(GetScriptingArrayElementPtr(array, 0, int32_t(sizeof(Vector3f)))) : nullptr;
}

int32_t LR_get_positionCount(ScriptingObjectPtr self) { return Calls::Receiver(self).GetPositionsCount(); }
void LR_set_positionCount(ScriptingObjectPtr self, int32_t count) { Calls::Receiver(self).SetPositionsCount(count); }

void LR_INTERNAL_CALL_SetPosition(ScriptingObjectPtr self, int32_t index, const Vector3f* position)
{
    LineRenderer& renderer = Calls::Receiver(self);
    // A null position changes nothing, but the receiver has been checked by then.
    if (position != nullptr)
        renderer.SetPosition(index, *position);
}

void LR_INTERNAL_CALL_GetPosition(ScriptingObjectPtr self, int32_t index, Vector3f* out)
{
    // Read before the output pointer is tested, so a bad receiver or index is reported even when
    // there is nowhere to store the result.
    const Vector3f position = Calls::Receiver(self).GetPosition(index);
    if (out != nullptr)
        *out = position;
}

void LR_SetPositions(ScriptingObjectPtr self, ScriptingArrayPtr positions)
{
    // The array is tested before the receiver: if both are null, the argument exception is the one
    // raised.
    if (positions == nullptr)
        RaiseArgumentException("positions is null");
    LineRenderer& renderer = Calls::Receiver(self);
    renderer.SetPositions(Vector3Elements(positions), GetScriptingArrayLength(positions));
}

int32_t LR_GetPositions(ScriptingObjectPtr self, ScriptingArrayPtr positions)
{
    if (positions == nullptr)
        RaiseArgumentException("positions is null");
    const LineRenderer& renderer = Calls::Receiver(self);
    // The array's length is the capacity, so an array shorter than the line is filled and an error
    // is logged.
    return renderer.GetPositions(Vector3Elements(positions), GetScriptingArrayLength(positions));
}

void LR_Simplify(ScriptingObjectPtr self, float tolerance) { Calls::Receiver(self).Simplify(tolerance); }
uint8_t LR_get_useWorldSpace(ScriptingObjectPtr self) { return Calls::Receiver(self).GetUseWorldSpace() ? 1 : 0; }
void LR_set_useWorldSpace(ScriptingObjectPtr self, uint8_t value) { Calls::Receiver(self).SetUseWorldSpace(value != 0); }
uint8_t LR_get_loop(ScriptingObjectPtr self) { return Calls::Receiver(self).GetLoop() ? 1 : 0; }
void LR_set_loop(ScriptingObjectPtr self, uint8_t value) { Calls::Receiver(self).SetLoop(value != 0); }

#define LR_PREFIX "TovanEngine.LineRenderer::"
// The text after LR_ has to match the script method's name: LR_CALL(get_loop) pairs
// "TovanEngine.LineRenderer::get_loop" with the address of LR_get_loop.
#define LR_CALL(name) {LR_PREFIX #name, reinterpret_cast<const void*>(LR_##name)}
// The drawing settings shared with other line types come from the macro, the line's own calls
// follow, and the pair of nulls closes the table and has to stay last.
const InternalCallEntry kLineRendererCalls[] = {
    LINE_PARAMETER_CALL_ENTRIES(LR_PREFIX, LineRenderer),
    LR_CALL(get_positionCount),
    LR_CALL(set_positionCount),
    LR_CALL(INTERNAL_CALL_SetPosition),
    LR_CALL(INTERNAL_CALL_GetPosition),
    LR_CALL(SetPositions),
    LR_CALL(GetPositions),
    LR_CALL(Simplify),
    LR_CALL(get_useWorldSpace),
    LR_CALL(set_useWorldSpace),
    LR_CALL(get_loop),
    LR_CALL(set_loop),
    {nullptr, nullptr},
};
#undef LR_CALL
#undef LR_PREFIX
}

void RegisterLineRendererBindings()
{
    RegisterInternalCallBlock(kLineRendererCalls);
}

void InstallLinesBindingBlocks()
{
    // Adds only the registration functions to the list; RegisterLineRendererBindings hands over
    // its table when it is itself called.
    AddBindingBlockRegistration(&RegisterLineRendererBindings);
    AddBindingBlockRegistration(&RegisterTrailRendererBindings);
    AddBindingBlockRegistration(&RegisterLineUtilityBindings);
}

void RemoveLinesBindingBlocks()
{
    // Takes out the same three functions that InstallLinesBindingBlocks adds, in reverse order; a
    // block added there needs its removal here.
    RemoveBindingBlockRegistration(&RegisterLineUtilityBindings);
    RemoveBindingBlockRegistration(&RegisterTrailRendererBindings);
    RemoveBindingBlockRegistration(&RegisterLineRendererBindings);
}

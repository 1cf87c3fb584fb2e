// Script entries of trail renderers: the drawing settings they share with line renderers, the
// trail's timing and its recorded points (oldest first).
#include "Runtime/Graphics/Lines/LineBindings.h"
#include "Runtime/Graphics/Lines/LineParameterCalls.h"
#include "Runtime/Graphics/Lines/TrailRenderer.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
// The entries below reach their renderer through TrailCalls::Receiver, so turning a script object
// into a native renderer stays in one place.
typedef LineParameterCalls<TrailRenderer> TrailCalls;

float TR_get_time(ScriptingObjectPtr self) { return TrailCalls::Receiver(self).GetTime(); }
void TR_set_time(ScriptingObjectPtr self, float time) { TrailCalls::Receiver(self).SetTime(time); }
float TR_get_minVertexDistance(ScriptingObjectPtr self) { return TrailCalls::Receiver(self).GetMinVertexDistance(); }
void TR_set_minVertexDistance(ScriptingObjectPtr self, float distance) { TrailCalls::Receiver(self).SetMinVertexDistance(distance); }
// The bool crosses to script as one byte: the getter sends exactly 1 or 0, while the setter takes
// any nonzero byte as true.
uint8_t TR_get_autodestruct(ScriptingObjectPtr self) { return TrailCalls::Receiver(self).GetAutodestruct() ? 1 : 0; }
void TR_set_autodestruct(ScriptingObjectPtr self, uint8_t value) { TrailCalls::Receiver(self).SetAutodestruct(value != 0); }
int32_t TR_get_positionCount(ScriptingObjectPtr self) { return TrailCalls::Receiver(self).GetPositionCount(); }
void TR_Clear(ScriptingObjectPtr self) { TrailCalls::Receiver(self).Clear(); }

void TR_INTERNAL_CALL_GetPosition(ScriptingObjectPtr self, int32_t index, Vector3f* out)
{
    // The position is fetched before out is tested, so a null out skips only the store and not the
    // receiver and index handling.
    const Vector3f position = TrailCalls::Receiver(self).GetPosition(index);
    if (out != nullptr)
        *out = position;
}

int32_t TR_GetPositions(ScriptingObjectPtr self, ScriptingArrayPtr positions)
{
    if (positions == nullptr)
        RaiseArgumentException("positions is null");
    const TrailRenderer& renderer = TrailCalls::Receiver(self);
    const int32_t length = GetScriptingArrayLength(positions);
    // An empty array has no element 0 to point at, so the renderer is then given a null pointer
    // together with length 0.
    Vector3f* elements = length != 0 ? static_cast<Vector3f*>(GetScriptingArrayElementPtr(positions, 0, int32_t(sizeof(Vector3f)))) : nullptr;
    return renderer.GetPositions(elements, length);
}

#define TR_PREFIX "TovanEngine.TrailRenderer::"
// TR_CALL(Clear) yields the name "TovanEngine.TrailRenderer::Clear" and the address of TR_Clear,
// so a function's name after TR_ must match the script method exactly.
#define TR_CALL(name) {TR_PREFIX #name, reinterpret_cast<const void*>(TR_##name)}
// The null pair ends the table, which is passed on without a count; new entries go before it.
const InternalCallEntry kTrailRendererCalls[] = {
    LINE_PARAMETER_CALL_ENTRIES(TR_PREFIX, TrailRenderer),
    TR_CALL(get_time),
    TR_CALL(set_time),
    TR_CALL(get_minVertexDistance),
    TR_CALL(set_minVertexDistance),
    TR_CALL(get_autodestruct),
    TR_CALL(set_autodestruct),
    TR_CALL(get_positionCount),
    TR_CALL(Clear),
    TR_CALL(INTERNAL_CALL_GetPosition),
    TR_CALL(GetPositions),
    {nullptr, nullptr},
};
#undef TR_CALL
#undef TR_PREFIX
}

void RegisterTrailRendererBindings()
{
    RegisterInternalCallBlock(kTrailRendererCalls);
}

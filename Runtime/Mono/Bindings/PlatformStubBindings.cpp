// Script classes whose features this player does not offer: gizmos are drawn only by an editor
// and crash reports are not kept, so the calls do nothing or answer a constant.
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Mono/Bindings/CoreInternalCalls.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"

namespace
{
// Answers script calls for gizmos and crash reports with no-ops and constants, so scripts that use
// them still find their entry points. One shared empty function serves the drawing calls and the
// setters, while getters with an out structure have functions of their own because the caller
// reads what they write. Gizmos are registered as a table and the single crash-report call by
// itself.
void DoesNothing() {}
// The setter is a no-op, so a script reads white back whatever colour it has set.
void Gizmos_INTERNAL_get_color(ColorRGBAf* color) { *color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f); }
// Likewise constant: the identity is returned even after a script has set another matrix.
void Gizmos_INTERNAL_get_matrix(Matrix4x4f* matrix) { matrix->SetIdentity(); }

#define GIZMOS_CALL(name, function) { "TovanEngine.Gizmos::" name, reinterpret_cast<const void*>(function) }
// A new drawing call or setter can reuse DoesNothing, but one that returns a value or fills a
// structure needs its own function.
const InternalCallEntry kGizmosCalls[] = {
    GIZMOS_CALL("INTERNAL_CALL_DrawLine", DoesNothing),
    GIZMOS_CALL("INTERNAL_CALL_DrawWireSphere", DoesNothing),
    GIZMOS_CALL("INTERNAL_CALL_DrawSphere", DoesNothing),
    GIZMOS_CALL("INTERNAL_CALL_DrawWireCube", DoesNothing),
    GIZMOS_CALL("INTERNAL_CALL_DrawCube", DoesNothing),
    GIZMOS_CALL("INTERNAL_CALL_DrawMesh", DoesNothing),
    GIZMOS_CALL("INTERNAL_CALL_DrawWireMesh", DoesNothing),
    GIZMOS_CALL("INTERNAL_CALL_DrawIcon", DoesNothing),
    GIZMOS_CALL("INTERNAL_CALL_DrawGUITexture", DoesNothing),
    GIZMOS_CALL("INTERNAL_CALL_DrawFrustum", DoesNothing),
    GIZMOS_CALL("INTERNAL_get_color", Gizmos_INTERNAL_get_color),
    GIZMOS_CALL("INTERNAL_set_color", DoesNothing),
    GIZMOS_CALL("INTERNAL_get_matrix", Gizmos_INTERNAL_get_matrix),
    GIZMOS_CALL("INTERNAL_set_matrix", DoesNothing),
    { nullptr, nullptr },
};
#undef GIZMOS_CALL

ScriptingStringPtr CrashReporting_get_crashReportFolder() { return CreateScriptingString(""); }
}

void RegisterGizmosBindings()
{
    RegisterInternalCallBlock(kGizmosCalls);
}

void RegisterCrashReportingBindings()
{
    RegisterInternalCall("TovanEngine.Windows.CrashReporting::get_crashReportFolder",
        reinterpret_cast<const void*>(CrashReporting_get_crashReportFolder));
}

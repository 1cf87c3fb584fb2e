/*
 * Registers the engine's core script calls by walking a fixed table of registration functions, one
 * for each binding block. Installing only hands the walking function over as a hook and registers
 * nothing itself. The blocks are registered when that hook is called, so it has to be installed
 * before the runtime starts registering its calls.
 */
#include "Runtime/Mono/Bindings/CoreInternalCalls.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Mono/Bindings/MathBindings.h"
#include "Runtime/Mono/Bindings/RectOffsetBindings.h"

namespace
{
// Each binding block joins the table when its natives exist.
const RegisterInternalCallsFunction kCoreRegistrations[] = {
    RegisterDebugLogHandlerBindings,
    RegisterDebugBindings,
    RegisterProfilerBindings,
    RegisterSamplerBindings,
    RegisterRecorderBindings,
    RegisterGizmosBindings,
    RegisterCrashReportingBindings,
    RegisterApplicationBindings,
    RegisterAtomicSafetyHandleBindings,
    RegisterAdvertisingIdentifierBindings,
    RegisterScriptServiceBindings,
    RegisterRectOffsetBindings,
    RegisterObjectBindings,
    RegisterGameObjectBindings,
    RegisterTransformBindings,
    RegisterBehaviourBindings,
    RegisterRandomBindings,
    RegisterMathBindings,
    RegisterGradientBindings,
    RegisterSmallCoreClassBindings,
    RegisterCrashReportBindings,
    RegisterUnsafeUtilityBindings,
    RegisterPropertyNameUtilsBindings,
};
}

void RegisterCoreInternalCalls()
{
    // Blocks register in table order; a block that is declared but left out of the table is not
    // registered from here.
    for (RegisterInternalCallsFunction registration : kCoreRegistrations)
        registration();
}

void InstallCoreInternalCallRegistration()
{
    SetCoreInternalCallRegistration(RegisterCoreInternalCalls);
}

#pragma once
// The core registration table: one registration function per binding block of the engine's
// core script classes, walked in order when the runtime starts.

void RegisterCoreInternalCalls();
// Makes RegisterAllInternalCalls walk the table.
void InstallCoreInternalCallRegistration();

void RegisterDebugLogHandlerBindings();
void RegisterDebugBindings();
void RegisterProfilerBindings();
void RegisterSamplerBindings();
void RegisterRecorderBindings();
void RegisterGizmosBindings();
void RegisterCrashReportingBindings();
void RegisterApplicationBindings();
void RegisterAtomicSafetyHandleBindings();
void RegisterAdvertisingIdentifierBindings();
void RegisterScriptServiceBindings();
void RegisterObjectBindings();
void RegisterGameObjectBindings();
void RegisterTransformBindings();
void RegisterBehaviourBindings();
void RegisterRandomBindings();
void RegisterGradientBindings();
void RegisterSmallCoreClassBindings();
void RegisterCrashReportBindings();
void RegisterUnsafeUtilityBindings();
void RegisterPropertyNameUtilsBindings();

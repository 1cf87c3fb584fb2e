#pragma once
// The native half of the script-side input system (class
// TovanEngineInternal.Input.NativeInputSystem in "TovanEngine.InputModule.dll"). In this player it
// is a stub: its script calls do nothing or answer zero (one reports the real-time origin), nothing
// native produces device or event notifications, and the module is not among the registered
// engine modules. It is kept whole so that it can be registered as one unit.
// Threads: main thread only.
#include <cstdint>
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

// The managed methods the module can call; null handles for methods the assembly lacks.
struct InputModuleScriptingClasses
{
    ScriptingMethodPtr hasDeviceDiscoveredHandler;
    ScriptingMethodPtr notifyDeviceDiscovered;
    ScriptingMethodPtr notifyEvents;
    ScriptingMethodPtr notifyUpdate;
};

void RegisterInputModule();
void RegisterNativeInputSystemBindings();

// Built on first use; rebuilt after each domain load and freed before the scripting classes go.
InputModuleScriptingClasses& GetInputModuleScriptingClasses();
void BuildInputModuleScriptingClasses();
void FreeInputModuleScriptingClasses();
// Null while the record does not exist.
InputModuleScriptingClasses* PeekInputModuleScriptingClasses();

// With an exception slot the managed exception is left there unlogged; without one it is logged.
bool InvokeHasDeviceDiscoveredHandler(ScriptingExceptionPtr* exception = nullptr);
void InvokeNotifyDeviceDiscovered(void* deviceInformation, ScriptingExceptionPtr* exception = nullptr);
void InvokeNotifyEvents(int32_t eventCount, void* events, ScriptingExceptionPtr* exception = nullptr);
void InvokeNotifyUpdate(int32_t updateType, ScriptingExceptionPtr* exception = nullptr);

// The natives behind the script calls.
double NativeInputSystem_get_zeroEventTime();
void NativeInputSystem_SendInput(int32_t deviceId, void* data);
int64_t NativeInputSystem_SendOutput(int32_t deviceId, int32_t type, int32_t sizeInBytes, void* data);
ScriptingStringPtr NativeInputSystem_GetDeviceConfiguration(int32_t deviceId);
ScriptingStringPtr NativeInputSystem_GetControlConfiguration(int32_t deviceId, int32_t controlIndex);
void NativeInputSystem_SetPollingFrequencyInternal(float hertz);
void NativeInputSystem_SendEvents();
void NativeInputSystem_Update(int32_t updateType);
int32_t NativeInputSystem_ReportNewInputDevice(ScriptingStringPtr descriptor);
void NativeInputSystem_ReportInputDeviceDisconnect(int32_t nativeDeviceId);
void NativeInputSystem_ReportInputDeviceReconnect(int32_t nativeDeviceId);

#include "Modules/InputSystem/InputSystemModule.h"
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Settings/TimeManager.h"

namespace
{
const char* const kAssembly = "TovanEngine.InputModule.dll";
const char* const kNamespace = "TovanEngineInternal.Input";
const char* const kClass = "NativeInputSystem";

InputModuleScriptingClasses* s_Classes = nullptr;

void NoHook() {}

InputModuleScriptingClasses& EnsureClasses()
{
    if (s_Classes == nullptr)
    {
        BuildInputModuleScriptingClasses();
        RegisterScriptingDomainCallbacks(&BuildInputModuleScriptingClasses, &FreeInputModuleScriptingClasses);
    }
    return *s_Classes;
}

ScriptingObjectPtr Invoke(ScriptingInvocation& invocation, ScriptingExceptionPtr* exception)
{
    ScriptingExceptionPtr local = nullptr;
    invocation.logExceptions = exception == nullptr;
    return invocation.InvokeChecked(exception != nullptr ? exception : &local);
}

const InternalCallEntry kNativeInputSystemCalls[] = {
    {"TovanEngineInternal.Input.NativeInputSystem::get_zeroEventTime", reinterpret_cast<const void*>(&NativeInputSystem_get_zeroEventTime)},
    {"TovanEngineInternal.Input.NativeInputSystem::SendInput", reinterpret_cast<const void*>(&NativeInputSystem_SendInput)},
    {"TovanEngineInternal.Input.NativeInputSystem::SendOutput", reinterpret_cast<const void*>(&NativeInputSystem_SendOutput)},
    {"TovanEngineInternal.Input.NativeInputSystem::GetDeviceConfiguration", reinterpret_cast<const void*>(&NativeInputSystem_GetDeviceConfiguration)},
    {"TovanEngineInternal.Input.NativeInputSystem::GetControlConfiguration", reinterpret_cast<const void*>(&NativeInputSystem_GetControlConfiguration)},
    {"TovanEngineInternal.Input.NativeInputSystem::SetPollingFrequencyInternal", reinterpret_cast<const void*>(&NativeInputSystem_SetPollingFrequencyInternal)},
    {"TovanEngineInternal.Input.NativeInputSystem::SendEvents", reinterpret_cast<const void*>(&NativeInputSystem_SendEvents)},
    {"TovanEngineInternal.Input.NativeInputSystem::Update", reinterpret_cast<const void*>(&NativeInputSystem_Update)},
    {"TovanEngineInternal.Input.NativeInputSystem::ReportNewInputDevice", reinterpret_cast<const void*>(&NativeInputSystem_ReportNewInputDevice)},
    {"TovanEngineInternal.Input.NativeInputSystem::ReportInputDeviceDisconnect", reinterpret_cast<const void*>(&NativeInputSystem_ReportInputDeviceDisconnect)},
    {"TovanEngineInternal.Input.NativeInputSystem::ReportInputDeviceReconnect", reinterpret_cast<const void*>(&NativeInputSystem_ReportInputDeviceReconnect)},
    {nullptr, nullptr},
};
}

void RegisterInputModule()
{
    // The module keeps its three stages, all empty: its internal calls are not registered by the
    // internal-call stage.
    EngineLifecycleCallbacks& callbacks = GetEngineLifecycleCallbacks();
    if (!callbacks.afterInternalCallsRegistered.Register(&NoHook))
        ErrorString("Callback registration failed. Increase kMaxCallback.");
    if (!callbacks.afterEngineInitialized.Register(&NoHook))
        ErrorString("Callback registration failed. Increase kMaxCallback.");
    if (!callbacks.engineCleanup.Register(&NoHook))
        ErrorString("Callback registration failed. Increase kMaxCallback.");
}

void RegisterNativeInputSystemBindings()
{
    RegisterInternalCallBlock(kNativeInputSystemCalls);
}

InputModuleScriptingClasses& GetInputModuleScriptingClasses()
{
    return EnsureClasses();
}

InputModuleScriptingClasses* PeekInputModuleScriptingClasses()
{
    return s_Classes;
}

void BuildInputModuleScriptingClasses()
{
    if (s_Classes == nullptr)
        s_Classes = TOVAN_NEW(InputModuleScriptingClasses, kMemScriptManager)();
    memset(s_Classes, 0, sizeof(*s_Classes));
    s_Classes->hasDeviceDiscoveredHandler = GetScriptingMethod(kAssembly, kNamespace, kClass, "HasDeviceDiscoveredHandler");
    s_Classes->notifyDeviceDiscovered = GetScriptingMethod(kAssembly, kNamespace, kClass, "NotifyDeviceDiscovered");
    s_Classes->notifyEvents = GetScriptingMethod(kAssembly, kNamespace, kClass, "NotifyEvents");
    s_Classes->notifyUpdate = GetScriptingMethod(kAssembly, kNamespace, kClass, "NotifyUpdate");
}

void FreeInputModuleScriptingClasses()
{
    if (s_Classes != nullptr)
        TOVAN_DELETE(s_Classes, kMemScriptManager);
    s_Classes = nullptr;
}

bool InvokeHasDeviceDiscoveredHandler(ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(EnsureClasses().hasDeviceDiscoveredHandler);
    ScriptingExceptionPtr local = nullptr;
    invocation.logExceptions = exception == nullptr;
    return invocation.InvokeBool(exception != nullptr ? exception : &local);
}

void InvokeNotifyDeviceDiscovered(void* deviceInformation, ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(EnsureClasses().notifyDeviceDiscovered);
    invocation.Arguments().AddStruct(deviceInformation);
    Invoke(invocation, exception);
}

void InvokeNotifyEvents(int32_t eventCount, void* events, ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(EnsureClasses().notifyEvents);
    invocation.Arguments().AddInt(eventCount);
    invocation.Arguments().AddIntPtr(events);
    Invoke(invocation, exception);
}

void InvokeNotifyUpdate(int32_t updateType, ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(EnsureClasses().notifyUpdate);
    invocation.Arguments().AddEnum(updateType);
    Invoke(invocation, exception);
}

double NativeInputSystem_get_zeroEventTime()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetRealtimeOrigin() : 0.0;
}

void NativeInputSystem_SendInput(int32_t, void*) {}
int64_t NativeInputSystem_SendOutput(int32_t, int32_t, int32_t, void*) { return 0; }
ScriptingStringPtr NativeInputSystem_GetDeviceConfiguration(int32_t) { return nullptr; }
ScriptingStringPtr NativeInputSystem_GetControlConfiguration(int32_t, int32_t) { return nullptr; }
void NativeInputSystem_SetPollingFrequencyInternal(float) {}
void NativeInputSystem_SendEvents() {}
void NativeInputSystem_Update(int32_t) {}
int32_t NativeInputSystem_ReportNewInputDevice(ScriptingStringPtr) { return 0; }
void NativeInputSystem_ReportInputDeviceDisconnect(int32_t) {}
void NativeInputSystem_ReportInputDeviceReconnect(int32_t) {}

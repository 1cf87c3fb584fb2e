/*
 * Connects script calls to the cluster inputs in two layers. The functions in clusterinputcalls
 * find an input by name and read or store its fields, or pass the call on to the manager. The
 * ClusterInput_ functions turn script strings, byte-sized booleans and pointers into engine types
 * and call the first layer. Both layers ask CanServe: the outer one to skip the conversion, the
 * inner one because it can be called directly. The table at the end ties script names to the outer
 * functions.
 */
#include "Modules/ClusterInput/Bindings/ClusterInputBindings.h"
#include "Modules/ClusterInput/ClusterInputManager.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Bindings/ScriptingStringArgument.h"

namespace clusterinputcalls
{
namespace
{
// The input a call works on; null while the call must answer neutral.
ClusterInput* Served(const core::string& name)
{
    // An unknown name also ends in null, so callers treat it just like a missing manager.
    return CanServe() ? GetClusterInputManagerPtr()->FindInput(name) : nullptr;
}

// Setters go through here because ClusterInput::RefreshFromDevice overwrites the values of the
// device kinds but leaves a custom input alone.
ClusterInput* ServedCustom(const core::string& name)
{
    ClusterInput* input = Served(name);
    return input != nullptr && input->IsCustom() ? input : nullptr;
}
}

bool CanServe()
{
    // Both pointers are fetched at each call, so the answer follows a manager or renderer that
    // comes or goes between calls.
    return GetClusterInputManagerPtr() != nullptr && GetClusterRendererInterface() != nullptr;
}

float GetAxis(const core::string& name)
{
    const ClusterInput* input = Served(name);
    // The kind is not checked: asking a button for its axis returns whatever that field holds.
    return input != nullptr ? input->m_AxisValue : 0.0f;
}

bool GetButton(const core::string& name)
{
    const ClusterInput* input = Served(name);
    return input != nullptr && input->m_ButtonValue != 0;
}

Vector3f GetTrackerPosition(const core::string& name)
{
    const ClusterInput* input = Served(name);
    return input != nullptr ? input->m_TrackerPosition : Vector3f();
}

Quaternionf GetTrackerRotation(const core::string& name)
{
    const ClusterInput* input = Served(name);
    // The neutral rotation is the identity, which leaves directions unchanged when a script
    // applies it.
    return input != nullptr ? input->m_TrackerRotation : Quaternionf::Identity();
}

void SetAxis(const core::string& name, float value)
{
    if (ClusterInput* input = ServedCustom(name))
        input->m_AxisValue = value;
}

void SetButton(const core::string& name, bool value)
{
    if (ClusterInput* input = ServedCustom(name))
        input->SetButtonValue(value ? 1 : 0);
}

void SetTrackerPosition(const core::string& name, const Vector3f& value)
{
    if (ClusterInput* input = ServedCustom(name))
        input->m_TrackerPosition = value;
}

void SetTrackerRotation(const core::string& name, const Quaternionf& value)
{
    if (ClusterInput* input = ServedCustom(name))
        input->m_TrackerRotation = value;
}

bool AddInput(const core::string& name, const core::string& deviceName, const core::string& serverUrl, int32_t index, int32_t type)
{
    // The && keeps the manager pointer from being used while it is null. The type goes on as a
    // plain number, with no check here.
    return CanServe() && GetClusterInputManagerPtr()->AddInput(name, deviceName, serverUrl, index, type);
}

bool EditInput(const core::string& name, const core::string& deviceName, const core::string& serverUrl, int32_t index, int32_t type)
{
    return CanServe() && GetClusterInputManagerPtr()->EditInput(name, deviceName, serverUrl, index, type);
}

bool CheckConnectionToServer(const core::string& name)
{
    return CanServe() && GetClusterInputManagerPtr()->IsInputConnected(name);
}
}

namespace
{
// The copy sits in temporary memory, so whatever keeps the text beyond the call must make its own
// copy, as the ClusterInput constructor does.
core::string Text(ScriptingStringPtr string)
{
    ScriptingStringArgumentText text(string);
    return core::string(text.c_str(), text.size(), kMemTempAlloc);
}

// The neutral answers come before any argument is converted.
float ClusterInput_GetAxis(ScriptingStringPtr name)
{
    // The conditional operator evaluates Text only when the call can be served; passing the
    // converted name to a check inside GetAxis would convert it first.
    return clusterinputcalls::CanServe() ? clusterinputcalls::GetAxis(Text(name)) : 0.0f;
}

// && binds tighter than the conditional operator, so the whole condition selects between 1 and 0.
uint8_t ClusterInput_GetButton(ScriptingStringPtr name)
{
    return clusterinputcalls::CanServe() && clusterinputcalls::GetButton(Text(name)) ? 1 : 0;
}

// Writes to the result in both cases, so the script never reads an unset vector.
void ClusterInput_GetTrackerPosition(ScriptingStringPtr name, Vector3f* out)
{
    *out = clusterinputcalls::CanServe() ? clusterinputcalls::GetTrackerPosition(Text(name)) : Vector3f();
}

void ClusterInput_GetTrackerRotation(ScriptingStringPtr name, Quaternionf* out)
{
    *out = clusterinputcalls::CanServe() ? clusterinputcalls::GetTrackerRotation(Text(name)) : Quaternionf::Identity();
}

void ClusterInput_SetAxis(ScriptingStringPtr name, float value)
{
    if (clusterinputcalls::CanServe())
        clusterinputcalls::SetAxis(Text(name), value);
}

void ClusterInput_SetButton(ScriptingStringPtr name, uint8_t value)
{
    // Any nonzero byte counts as pressed and reaches the input as exactly 1.
    if (clusterinputcalls::CanServe())
        clusterinputcalls::SetButton(Text(name), value != 0);
}

void ClusterInput_SetTrackerPosition(ScriptingStringPtr name, const Vector3f* value)
{
    // The pointer is followed only when the call can be served.
    if (clusterinputcalls::CanServe())
        clusterinputcalls::SetTrackerPosition(Text(name), *value);
}

void ClusterInput_SetTrackerRotation(ScriptingStringPtr name, const Quaternionf* value)
{
    if (clusterinputcalls::CanServe())
        clusterinputcalls::SetTrackerRotation(Text(name), *value);
}

uint8_t ClusterInput_AddInput(ScriptingStringPtr name, ScriptingStringPtr deviceName, ScriptingStringPtr serverUrl, int32_t index, int32_t type)
{
    // The three conversions are arguments on the right of &&, so none of them runs when CanServe
    // is false.
    return clusterinputcalls::CanServe() && clusterinputcalls::AddInput(Text(name), Text(deviceName), Text(serverUrl), index, type) ? 1 : 0;
}

uint8_t ClusterInput_EditInput(ScriptingStringPtr name, ScriptingStringPtr deviceName, ScriptingStringPtr serverUrl, int32_t index, int32_t type)
{
    return clusterinputcalls::CanServe() && clusterinputcalls::EditInput(Text(name), Text(deviceName), Text(serverUrl), index, type) ? 1 : 0;
}

uint8_t ClusterInput_CheckConnectionToServer(ScriptingStringPtr name)
{
    return clusterinputcalls::CanServe() && clusterinputcalls::CheckConnectionToServer(Text(name)) ? 1 : 0;
}

// Adjacent literals join, so "GetAxis" becomes "TovanEngine.ClusterInput::GetAxis". The cast drops
// the function's signature: the compiler cannot notice a mismatch with the script declaration, so
// the two must be changed together.
#define CALL(name, function) {"TovanEngine.ClusterInput::" name, reinterpret_cast<const void*>(&function)}
// The calls with the INTERNAL_CALL_ prefix are those that pass a vector or a rotation by pointer.
// The table travels without a length, so the null entry has to stay last.
const InternalCallEntry kClusterInputCalls[] = {
    CALL("GetAxis", ClusterInput_GetAxis),
    CALL("GetButton", ClusterInput_GetButton),
    CALL("INTERNAL_CALL_GetTrackerPosition", ClusterInput_GetTrackerPosition),
    CALL("INTERNAL_CALL_GetTrackerRotation", ClusterInput_GetTrackerRotation),
    CALL("SetAxis", ClusterInput_SetAxis),
    CALL("SetButton", ClusterInput_SetButton),
    CALL("INTERNAL_CALL_SetTrackerPosition", ClusterInput_SetTrackerPosition),
    CALL("INTERNAL_CALL_SetTrackerRotation", ClusterInput_SetTrackerRotation),
    CALL("AddInput", ClusterInput_AddInput),
    CALL("EditInput", ClusterInput_EditInput),
    CALL("CheckConnectionToServer", ClusterInput_CheckConnectionToServer),
    {nullptr, nullptr},
};
#undef CALL
}

const InternalCallEntry* GetClusterInputCallBlock() { return kClusterInputCalls; }

void RegisterClusterInputBindings() { RegisterInternalCallBlock(kClusterInputCalls); }

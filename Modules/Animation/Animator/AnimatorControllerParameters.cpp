// The controller playable's parameters: typed accessors by id, curve control, the warnings for
// failed calls and the list handed to scripts.
#include "Modules/Animation/Animator/AnimatorControllerPlayable.h"
#include "Modules/Animation/Animator/AnimatorController.h"
#include "Modules/Animation/Animator/RuntimeAnimatorController.h"
#include "Runtime/Animation/ControllerMemory.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
// The match is one-sided: asking for a bool accepts a stored trigger, while the other types must
// be equal.
bool AcceptsType(uint32_t stored, uint32_t wanted)
{
    if (wanted == kBoolType)
        return stored == kBoolType || stored == kTriggerType;
    return stored == wanted;
}
}

InstanceID AnimatorControllerPlayable::ControllerContext() const
{
    return m_Controller != nullptr ? m_Controller->GetInstanceID() : kInstanceIDNone;
}

// Returns the parameter's index in the constant's value list, or -1 with the reason in code. Pass
// setter as true to refuse parameters driven by a curve; reading those is allowed.
int32_t AnimatorControllerPlayable::FindParameter(int32_t id, bool setter, uint32_t& code) const
{
    if (m_ControllerMemory == nullptr || m_ControllerConstant == nullptr)
    {
        code = kParameterNotInitialized;
        return -1;
    }
    // Name hashes are unsigned but arrive as signed ids. The cast keeps the bits, so -1 looks up
    // 4294967295.
    const int32_t index = FindValueIndex(m_ControllerConstant->m_Values.Get(), uint32_t(id));
    if (index < 0)
    {
        code = kParameterDoesNotExist;
        return -1;
    }
    // There is one entry per parameter, and -1 means that no curve drives it. A null array means
    // the same for the whole list.
    if (setter && m_ParameterCurveIndices != nullptr && m_ParameterCurveIndices[index] != -1)
    {
        code = kParameterControlledByCurve;
        return -1;
    }
    code = kParameterSucceeded;
    return index;
}

namespace
{
// The shared tail of every accessor: the type check, then the slot of the value.
template<class T>
T* ParameterSlot(const ControllerConstant& constant, ControllerMemory& memory, int32_t index, uint32_t type, uint32_t& code)
{
    // The parameter's index and its slot differ. In a layout of float, float, int, the int has
    // index 2 but can sit in slot 0 of the int array, so m_Index is what addresses the value.
    const ValueConstant& value = constant.m_Values->m_ValueArray[index];
    if (!AcceptsType(value.m_Type, type))
    {
        code = kParameterMismatchType;
        return nullptr;
    }
    ValueArray& values = *memory.m_Values;
    if constexpr (std::is_same_v<T, float>)
        return &values.m_FloatValues[value.m_Index];
    else if constexpr (std::is_same_v<T, int32_t>)
        return &values.m_IntValues[value.m_Index];
    else
        return &values.m_BoolValues[value.m_Index];
}

template<class T>
uint32_t ReadParameter(const AnimatorControllerPlayable& playable, int32_t index, uint32_t code, uint32_t type, T& out)
{
    // Set before the checks, so a failed read leaves zero or false in out and not the caller's old
    // value.
    out = T();
    if (index < 0)
        return code;
    if (T* slot = ParameterSlot<T>(*playable.GetControllerConstant(), *playable.GetControllerMemory(), index, type, code))
        out = *slot;
    return code;
}

template<class T>
uint32_t WriteParameter(const AnimatorControllerPlayable& playable, int32_t index, uint32_t code, uint32_t type, T value)
{
    if (index < 0)
        return code;
    // The code parameter is a local copy that starts as FindParameter's success. ParameterSlot
    // overwrites it on a type mismatch, and the result then goes back to the caller.
    if (T* slot = ParameterSlot<T>(*playable.GetControllerConstant(), *playable.GetControllerMemory(), index, type, code))
        *slot = value;
    return code;
}
}

uint32_t AnimatorControllerPlayable::GetFloat(int32_t id, float& out) const
{
    uint32_t code = 0;
    const int32_t index = FindParameter(id, false, code);
    return ReadParameter(*this, index, code, kFloatType, out);
}

uint32_t AnimatorControllerPlayable::SetFloat(int32_t id, float value)
{
    uint32_t code = 0;
    const int32_t index = FindParameter(id, true, code);
    return WriteParameter(*this, index, code, kFloatType, value);
}

uint32_t AnimatorControllerPlayable::GetInteger(int32_t id, int32_t& out) const
{
    uint32_t code = 0;
    const int32_t index = FindParameter(id, false, code);
    return ReadParameter(*this, index, code, kIntType, out);
}

uint32_t AnimatorControllerPlayable::SetInteger(int32_t id, int32_t value)
{
    uint32_t code = 0;
    const int32_t index = FindParameter(id, true, code);
    return WriteParameter(*this, index, code, kIntType, value);
}

uint32_t AnimatorControllerPlayable::GetBool(int32_t id, bool& out) const
{
    uint32_t code = 0;
    const int32_t index = FindParameter(id, false, code);
    return ReadParameter(*this, index, code, kBoolType, out);
}

uint32_t AnimatorControllerPlayable::SetBool(int32_t id, bool value)
{
    uint32_t code = 0;
    const int32_t index = FindParameter(id, true, code);
    // Since a bool request also accepts triggers, this sets and resets triggers too.
    return WriteParameter(*this, index, code, kBoolType, value);
}

uint32_t AnimatorControllerPlayable::IsParameterControlledByCurve(int32_t id) const
{
    uint32_t code = 0;
    // Asks as a setter because that is what turns on the curve check. The answer is a result code
    // and not a truth value: 16 when a curve drives the parameter, 1 when it is free, 4 or 8 when
    // it is missing or nothing is initialized.
    FindParameter(id, true, code);
    return code;
}

bool AnimatorControllerPlayable::HasParameter(int32_t id) const
{
    return m_ControllerMemory != nullptr && m_ControllerConstant != nullptr && FindValueIndex(m_ControllerConstant->m_Values.Get(), uint32_t(id)) >= 0;
}

void AnimatorControllerPlayable::ReportParameterResult(uint32_t code, const char* name) const
{
    // The log context is the controller asset, or no object when there is none. A plain success
    // matches none of the tests below and logs nothing.
    const InstanceID context = ControllerContext();
    if (code & kParameterMismatchType)
        LogFormatted(kLogScriptingWarning, __FILE__, __LINE__, context, "Parameter type '%s' does not match.", name);
    if (code & kParameterDoesNotExist)
        LogFormatted(kLogScriptingWarning, __FILE__, __LINE__, context, "Parameter '%s' does not exist.", name);
    if (code & kParameterNotInitialized)
        LogFormatted(kLogScriptingWarning, __FILE__, __LINE__, context, "Animator has not been initialized.");
    if (code & kParameterControlledByCurve)
        LogFormatted(kLogScriptingWarning, __FILE__, __LINE__, context, "Parameter '%s' is controlled by a curve.", name);
}

void AnimatorControllerPlayable::ReportParameterResult(uint32_t code, int32_t id) const
{
    // Success is 1, which the mask clears to 0, so the usual case returns before formatting a
    // name.
    if ((code & ~uint32_t(kParameterSucceeded)) == 0)
        return;
    // The longest text is "Hash -2147483648", 16 characters plus the terminator, which fits.
    char name[24];
    snprintf(name, sizeof(name), "Hash %d", id);
    ReportParameterResult(code, name);
}

// Lists the defaults from the constant, not the current values, although it still needs the
// controller memory to exist. The records' m_Controller stays unset, so changing one notifies
// nobody until SetController is called.
dynamic_array<AnimatorControllerParameterRecord> AnimatorControllerPlayable::GetParameters() const
{
    dynamic_array<AnimatorControllerParameterRecord> parameters(kMemAnimation);
    if (m_ControllerMemory == nullptr || m_ControllerConstant == nullptr)
        return parameters;
    const ValueArrayConstant& layout = *m_ControllerConstant->m_Values;
    const ValueArray* defaults = m_ControllerConstant->m_DefaultValues.Get();
    parameters.resize_initialized(layout.m_Count);
    for (uint32_t i = 0; i < layout.m_Count; ++i)
    {
        const ValueConstant& value = layout.m_ValueArray[i];
        AnimatorControllerParameterRecord& parameter = parameters[i];
        // Names come from the asset's hash table; without an asset, or for an unknown hash, the
        // name stays empty.
        if (m_Controller != nullptr)
            parameter.m_Name = m_Controller->StringFromID(value.m_ID);
        parameter.m_Type = int32_t(value.m_Type);
        if (defaults == nullptr)
            continue;
        // A trigger matches none of these branches and keeps the record's initial false.
        if (value.m_Type == kFloatType)
            parameter.m_DefaultFloat = defaults->m_FloatValues[value.m_Index];
        else if (value.m_Type == kIntType)
            parameter.m_DefaultInt = defaults->m_IntValues[value.m_Index];
        else if (value.m_Type == kBoolType)
            parameter.m_DefaultBool = defaults->m_BoolValues[value.m_Index];
    }
    return parameters;
}

int32_t AnimatorControllerPlayable::GetParameterCount() const
{
    // Answers 0 under the same condition that makes GetParameters return an empty list, so the two
    // agree.
    if (m_ControllerMemory == nullptr || m_ControllerConstant == nullptr)
        return 0;
    return int32_t(m_ControllerConstant->m_Values->m_Count);
}

/*
 * Implements the checked getters and setters of a parameter record. A default can be read or
 * written just while the record has the matching type; otherwise an error is logged and a getter
 * answers zero or false. A setter that really changes a value stores it first and then notifies
 * the users of the owning controller, which the record holds by instance ID instead of by pointer.
 */
#include "Modules/Animation/Animator/AnimatorControllerParameter.h"
#include "Modules/Animation/Animator/AnimatorController.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/PPtr.h"

namespace
{
// A trigger keeps its default in the same bool field, so the two types share one pair of
// accessors.
bool IsBoolKind(int32_t type)
{
    return type == kParameterTypeBool || type == kParameterTypeTrigger;
}
}

void AnimatorControllerParameterRecord::SetName(const core::string& name)
{
    if (name == m_Name)
        return;
    m_Name = name;
    NotifyController();
}

// The defaults are left alone: a float default of 0.5 survives a switch to int and can be read
// again after switching back.
void AnimatorControllerParameterRecord::SetType(int32_t type)
{
    if (type == m_Type)
        return;
    m_Type = type;
    NotifyController();
}

float AnimatorControllerParameterRecord::GetDefaultFloat() const
{
    if (m_Type == kParameterTypeFloat)
        return m_DefaultFloat;
    ErrorString("Can't get DefaultFloat for a Parameter that is not of type AnimatorControllerParameterTypeFloat");
    return 0.0f;
}

void AnimatorControllerParameterRecord::SetDefaultFloat(float value)
{
    // Checked before the comparison, so a call on the wrong type changes nothing and notifies
    // nobody.
    if (m_Type != kParameterTypeFloat)
    {
        ErrorString("Can't set DefaultFloat for a Parameter that is not of type AnimatorControllerParameterTypeFloat");
        return;
    }
    // Equal as numbers: a NaN default is written again every time.
    if (value == m_DefaultFloat)
        return;
    m_DefaultFloat = value;
    NotifyController();
}

int32_t AnimatorControllerParameterRecord::GetDefaultInt() const
{
    if (m_Type == kParameterTypeInt)
        return m_DefaultInt;
    ErrorString("Can't get DefaultInt for a Parameter that is not of type AnimatorControllerParameterTypeInt");
    return 0;
}

void AnimatorControllerParameterRecord::SetDefaultInt(int32_t value)
{
    if (m_Type != kParameterTypeInt)
    {
        ErrorString("Can't set DefaultInt for a Parameter that is not of type AnimatorControllerParameterTypeInt");
        return;
    }
    if (value == m_DefaultInt)
        return;
    m_DefaultInt = value;
    NotifyController();
}

bool AnimatorControllerParameterRecord::GetDefaultBool() const
{
    if (IsBoolKind(m_Type))
        return m_DefaultBool;
    ErrorString("Can't get DefaultBool for a Parameter that is not of type AnimatorControllerParameterTypeBool or AnimatorControllerParameterTypeTrigger");
    return false;
}

void AnimatorControllerParameterRecord::SetDefaultBool(bool value)
{
    if (!IsBoolKind(m_Type))
    {
        ErrorString("Can't set DefaultBool for a Parameter that is not of type AnimatorControllerParameterTypeBool or AnimatorControllerParameterTypeTrigger");
        return;
    }
    if (value == m_DefaultBool)
        return;
    m_DefaultBool = value;
    NotifyController();
}

AnimatorController* AnimatorControllerParameterRecord::GetController() const
{
    // Looked up on each call, so a destroyed controller gives null and not a stale pointer.
    return PPtr<AnimatorController>::FromInstanceID(m_Controller);
}

// Null detaches the record, after which its setters still store values but notify nobody.
void AnimatorControllerParameterRecord::SetController(AnimatorController* controller)
{
    m_Controller = controller != nullptr ? controller->GetInstanceID() : kInstanceIDNone;
}

void AnimatorControllerParameterRecord::NotifyController() const
{
    if (m_Controller == kInstanceIDNone)
        return;
    if (AnimatorController* controller = GetController())
        controller->NotifyObjectUsers(kOnDidModifyAnimatorController);
}

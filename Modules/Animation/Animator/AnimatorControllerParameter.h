#pragma once
// One parameter of a controller as scripts see it: name, type and default value. The controller
// playable lists its parameters as these records; the typed defaults refuse a parameter of the
// wrong type with an error, and a changed value tells the owning controller's users.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Utilities/SerializeDeclarations.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Transfer/InstanceID.h"

class AnimatorController;

enum AnimatorControllerParameterType : int32_t
{
    kParameterTypeFloat = 1,
    kParameterTypeInt = 3,
    kParameterTypeBool = 4,
    kParameterTypeTrigger = 9,
};

// What every parameter accessor of a controller answers: exactly one of these bits.
enum ParameterResult : uint32_t
{
    kParameterSucceeded = 1,
    kParameterMismatchType = 2,
    kParameterDoesNotExist = 4,
    kParameterNotInitialized = 8,
    kParameterControlledByCurve = 16,
};

struct AnimatorControllerParameterRecord
{
    core::string m_Name;
    int32_t m_Type = kParameterTypeFloat;
    float m_DefaultFloat = 0.0f;
    int32_t m_DefaultInt = 0;
    bool m_DefaultBool = false;
    InstanceID m_Controller = kInstanceIDNone;

    const core::string& GetName() const { return m_Name; }
    void SetName(const core::string& name);
    int32_t GetType() const { return m_Type; }
    void SetType(int32_t type);
    float GetDefaultFloat() const;
    void SetDefaultFloat(float value);
    int32_t GetDefaultInt() const;
    void SetDefaultInt(int32_t value);
    bool GetDefaultBool() const;
    void SetDefaultBool(bool value);
    AnimatorController* GetController() const;
    void SetController(AnimatorController* controller);

    DECLARE_SERIALIZE(AnimatorControllerParameter)

private:
    void NotifyController() const;
};

template<class TransferFunction>
void AnimatorControllerParameterRecord::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Name);
    TRANSFER(m_Type);
    TRANSFER(m_DefaultFloat);
    TRANSFER(m_DefaultInt);
    TRANSFER(m_DefaultBool);
    transfer.Align();
    // Stored as a reference so that remapping and file-relative ids apply to it.
    PPtr<AnimatorController> controller;
    controller.SetInstanceID(m_Controller);
    transfer.Transfer(controller, "m_Controller");
    m_Controller = controller.GetInstanceID();
}

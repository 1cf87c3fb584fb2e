#pragma once
// One binding of an input name ("Horizontal", "Fire1") to keys, a mouse movement or a joystick
// axis. Several axes may share a name; the manager's queries combine them. Key axes move towards
// their target at `sensitivity` units per second and fall back at `gravity`; mouse axes are
// unbounded; joystick axes get a dead zone and are clamped to [-1, 1].
#include <cstdint>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Transfer/SerializeMacros.h"

class InputManager;

enum InputAxisType : int32_t
{
    kKeyOrMouseButtonAxis = 0,
    kMouseMovementAxis = 1,
    kJoystickAxis = 2,
};

struct InputAxis
{
    InputAxis() {}
    explicit InputAxis(const char* name) { SetName(name); }

    void SetName(const char* name);
    void SetName(const core::string& name);
    const core::string& GetName() const { return m_Name; }
    uint32_t GetNameHash() const { return m_NameHash; }
    // Same hash, length and bytes: names are case-sensitive.
    bool HasName(uint32_t hash, const core::string& name) const { return hash == m_NameHash && name == m_Name; }

    // One frame: `dt` is the frame's scaled delta time.
    void Update(const InputManager& input, float dt);
    float GetValue() const { return m_Value; }
    // The raw reading for key axes, the value for every other kind.
    float GetValueRaw() const { return type == kKeyOrMouseButtonAxis ? m_RawValue : m_Value; }
    // The unsmoothed reading of the last update, whatever the kind.
    float GetRawReading() const { return m_RawValue; }
    void ResetValues() { m_Value = 0.0f; m_RawValue = 0.0f; }
    // Everything but the value and the raw value.
    void AssignConfiguration(const InputAxis& other)
    {
        float value = m_Value;
        float raw = m_RawValue;
        *this = other;
        m_Value = value;
        m_RawValue = raw;
    }
    // The text a configuration screen shows for one side of the axis.
    core::string GetDescriptiveName(bool negative) const;

    void MakeAnalogKey(int32_t positive, int32_t negative, int32_t altPositive, int32_t altNegative);
    void MakeButton(int32_t positive, int32_t altPositive);
    void MakeMouse(int32_t mouseAxis);
    void MakeJoystickAxis(int32_t joystickAxis);

    core::string descriptiveName;
    core::string descriptiveNegativeName;
    int32_t positiveButton = 0;
    int32_t negativeButton = 0;
    int32_t altPositiveButton = 0;
    int32_t altNegativeButton = 0;
    int32_t joyNum = 0;
    int32_t type = kKeyOrMouseButtonAxis;
    int32_t axis = 0;
    float gravity = 0.0f;
    float dead = 0.001f;
    float sensitivity = 0.1f;
    bool snap = false;
    bool invert = false;

    DECLARE_SERIALIZE_NO_PPTR(InputAxis)

private:
    void UpdateKeyAxis(const InputManager& input, float dt);
public:
    void RecomputeNameHash();

private:

    core::string m_Name;
    uint32_t m_NameHash = 2166136261u;  // the hash of the empty name
    float m_Value = 0.0f;
    float m_RawValue = 0.0f;

};

uint32_t HashInputAxisName(const core::string& name);

// Buttons are stored as key names, not codes: a code without a name is stored as "", and a
// stored name that is not a key reads as 0. A field the stored data lacks keeps its code.
template<class TransferFunction>
void TransferKeyName(TransferFunction& transfer, int32_t& code, const char* fieldName)
{
    core::string keyName(kMemTempAlloc);
    if constexpr (TransferFunction::kIsWriting)
        keyName = KeyToString(code);
    transfer.Transfer(keyName, fieldName);
    if constexpr (TransferFunction::kIsReading)
    {
        bool present = true;
        if constexpr (requires { transfer.DidReadLastProperty(); })
            present = transfer.DidReadLastProperty();
        if (present)
            code = StringToKey(keyName);
    }
}

// The stored order puts each negative button before its positive one.
template<class TransferFunction>
void InputAxis::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    TRANSFER(m_Name);
    if constexpr (TransferFunction::kIsReading)
        RecomputeNameHash();
    TRANSFER(descriptiveName);
    TRANSFER(descriptiveNegativeName);
    TransferKeyName(transfer, negativeButton, "negativeButton");
    TransferKeyName(transfer, positiveButton, "positiveButton");
    TransferKeyName(transfer, altNegativeButton, "altNegativeButton");
    TransferKeyName(transfer, altPositiveButton, "altPositiveButton");
    TRANSFER(gravity);
    TRANSFER(dead);
    TRANSFER(sensitivity);
    TRANSFER(snap);
    TRANSFER_WITH_FLAGS(invert, kAlignBytesFlag);
    TRANSFER(type);
    TRANSFER(axis);
    TRANSFER(joyNum);
}

/*
 * Turns key, mouse and joystick readings into one smoothed value and one raw value per axis.
 * Update runs once per frame, picks the reading by the axis type, and stores both results for the
 * getters. Key axes carry their value over from frame to frame, while the other kinds compute it
 * afresh. The Make functions fill in typical settings but leave the name and the current values
 * alone.
 */
#include "Runtime/Input/InputAxis.h"
#include "Runtime/Core/Hash/FNV1a.h"
#include "Runtime/Input/InputManager.h"

uint32_t HashInputAxisName(const core::string& name)
{
    return HashFNV1a32(name.data(), name.size());
}

void InputAxis::SetName(const char* name)
{
    m_Name = name;
    RecomputeNameHash();
}

void InputAxis::SetName(const core::string& name)
{
    m_Name = name;
    RecomputeNameHash();
}

// HasName compares the hash before the text, so any change of m_Name must be followed by this call
// or lookups by name miss the axis.
void InputAxis::RecomputeNameHash()
{
    m_NameHash = HashInputAxisName(m_Name);
}

// At 3 units per second a held key takes a third of a second from 0 to full, and as long to fall
// back.
void InputAxis::MakeAnalogKey(int32_t positive, int32_t negative, int32_t altPositive, int32_t altNegative)
{
    positiveButton = positive;
    negativeButton = negative;
    altPositiveButton = altPositive;
    altNegativeButton = altNegative;
    type = kKeyOrMouseButtonAxis;
    gravity = 3.0f;
    sensitivity = 3.0f;
    snap = true;
}

void InputAxis::MakeButton(int32_t positive, int32_t altPositive)
{
    positiveButton = positive;
    altPositiveButton = altPositive;
    negativeButton = 0;
    altNegativeButton = 0;
    type = kKeyOrMouseButtonAxis;
    // At 1000 units per second a frame of 0.01 s moves by 10, which the clamp cuts to 1, so a
    // button is fully on or off within a frame.
    gravity = 1000.0f;
    sensitivity = 1000.0f;
    snap = false;
}

void InputAxis::MakeMouse(int32_t mouseAxis)
{
    type = kMouseMovementAxis;
    axis = mouseAxis;
    dead = 0.0f;
    sensitivity = 0.1f;
}

void InputAxis::MakeJoystickAxis(int32_t joystickAxis)
{
    type = kJoystickAxis;
    axis = joystickAxis;
    sensitivity = 1.0f;
    dead = 0.19f;
    gravity = 0.0f;
    snap = false;
    invert = false;
}

void InputAxis::UpdateKeyAxis(const InputManager& input, float dt)
{
    bool positive = input.GetKey(positiveButton) || input.GetKey(altPositiveButton);
    bool negative = input.GetKey(negativeButton) || input.GetKey(altNegativeButton);
    m_RawValue = 0.0f;
    // Opposite keys cancel in the raw value only; the smoothed value stays where it was, without
    // falling back.
    if (positive && negative)
        return;
    if (positive)
    {
        // With snap, the frame that reverses direction only lands on 0; movement to the new side
        // starts with the next update. The raw value is 1 at once.
        if (snap && m_Value < 0.0f)
            m_Value = 0.0f;
        else
        {
            // From -0.5 with both rates 3 and dt 0.1, the first step gives -0.2; that is still
            // negative, so gravity adds another 0.3 and the frame ends at 0.1.
            m_Value += sensitivity * dt;
            // Still on the other side: reversing moves at sensitivity plus gravity.
            if (m_Value < 0.0f)
                m_Value += gravity * dt;
        }
        m_Value = m_Value < 1.0f ? m_Value : 1.0f;
        m_RawValue = 1.0f;
    }
    else if (negative)
    {
        if (snap && m_Value > 0.0f)
            m_Value = 0.0f;
        else
        {
            m_Value -= sensitivity * dt;
            if (m_Value > 0.0f)
                m_Value -= gravity * dt;
        }
        m_Value = m_Value > -1.0f ? m_Value : -1.0f;
        m_RawValue = -1.0f;
    }
    else if (gravity != 0.0f)
    {
        if (m_Value > 0.0f)
        {
            // Stopping at 0 keeps a large step from overshooting to the other side: 0.02 - 3 *
            // 0.02 would be -0.04 and becomes 0.
            float v = m_Value - gravity * dt;
            m_Value = v > 0.0f ? v : 0.0f;
        }
        else if (m_Value < 0.0f)
        {
            float v = m_Value + gravity * dt;
            m_Value = v < 0.0f ? v : 0.0f;
        }
    }
}

namespace
{
// What lies beyond the dead zone is stretched to start at 0, so there is no jump at its edge: with
// dead 0.2, a reading of 0.6 gives 0.4 / 0.8 = 0.5. Readings beyond 1 or -1 are clamped first.
float ApplyDeadZone(float v, float dead)
{
    if (v > 1.0f)
        return 1.0f;
    if (v < -1.0f)
        return -1.0f;
    if (v > -dead && v < dead)
        return 0.0f;
    if (v > 0.0f)
        return (v - dead) / (1.0f - dead);
    return -((-v - dead) / (1.0f - dead));
}

float MouseReading(const InputManager& input, int32_t mouseAxis)
{
    switch (mouseAxis)
    {
        case 0: return input.GetMouseDelta().x;
        case 1: return input.GetMouseDelta().y;
        case 3: return input.GetMouseScrollDelta().x;
        // Axis 2 and every unlisted number read the vertical scroll.
        default: return input.GetMouseScrollDelta().y;
    }
}
}

void InputAxis::Update(const InputManager& input, float dt)
{
    // The stored value is inverted; undo last frame's inversion before moving it.
    if (invert)
        m_Value = -m_Value;
    switch (type)
    {
        case kKeyOrMouseButtonAxis:
            UpdateKeyAxis(input, dt);
            break;
        case kMouseMovementAxis:
            m_RawValue = MouseReading(input, axis);
            // No dt here: the reading is already a movement, not a speed.
            m_Value = m_RawValue * sensitivity;
            break;
        case kJoystickAxis:
            m_RawValue = input.GetJoystickAxis(joyNum, axis);
            m_Value = ApplyDeadZone(m_RawValue * sensitivity, dead);
            break;
        default:
            // Kinds no settings use report nothing.
            m_RawValue = 0.0f;
            m_Value = 0.0f;
            break;
    }
    if (invert)
    {
        // Both values are flipped for the getters. Only m_Value needs undoing in the next update,
        // because every kind sets m_RawValue afresh.
        m_Value = -m_Value;
        m_RawValue = -m_RawValue;
    }
}

core::string InputAxis::GetDescriptiveName(bool negative) const
{
    const core::string& base = descriptiveName.empty() ? m_Name : descriptiveName;
    if (negative)
    {
        if (!descriptiveNegativeName.empty())
            return descriptiveNegativeName;
        core::string text(base);
        text += " (-)";
        return text;
    }
    core::string text(base);
    // The suffix appears only when there is a negative side to tell apart and at least one
    // descriptive text is missing. An axis named "Horizontal" with a negative key and no texts
    // gives "Horizontal (+)".
    if (negativeButton != 0 && (descriptiveName.empty() || descriptiveNegativeName.empty()))
        text += " (+)";
    return text;
}

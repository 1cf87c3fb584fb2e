/*
 * Keeps the current input state and turns it into named axis and button values. Key and joystick
 * setters record raw state between frames; ProcessInput then merges the joysticks and updates the
 * axes, queries read the result, and InputEndFrame drops what belongs to one frame only. Keys live
 * in three bit sets, held, pressed this frame and released this frame, so the setters must run
 * before the queries and the end-of-frame clearing after them. Several axes may share a name, and
 * the lookups settle which one answers.
 */
#include "Runtime/Input/InputManager.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include <cmath>
#include <cstring>
#include "Runtime/Transfer/Transfer.h"

namespace
{
void InitializeInputManagerClass()
{
    BuildKeyNameMap();
}

void CleanupInputManagerClass()
{
    DestroyKeyNameMap();
}

// Either hook may be null, so each use tests it: a missing play check counts as playing, and a
// missing delta time counts as 0.
InputFrameHooks s_FrameHooks;
const HookSlotName kInputFrameHooksSlots[] = {
    HOOK_SLOT(InputFrameHooks, scaledDeltaTime),
    HOOK_SLOT(InputFrameHooks, isWorldPlayingThisFrame),
};
RegisterHookTable s_InputFrameHooksRegistration("InputFrameHooks", s_FrameHooks, kInputFrameHooksSlots);
}

IMPLEMENT_OBJECT_CLASS(InputManager, {.persistentTypeID = 13, .callbacks = {.initialize = InitializeInputManagerClass, .cleanup = CleanupInputManagerClass}})

void SetInputFrameHooks(const InputFrameHooks& hooks)
{
    InstallOrClearHooks(s_FrameHooks, hooks);
}

void ProcessInputStage()
{
    InputManager* input = GetInputManager();
    if (input == nullptr)
        return;
    // While the world is not playing the axes are not updated and keep their last values, though
    // the queries still work.
    if (s_FrameHooks.isWorldPlayingThisFrame != nullptr && !s_FrameHooks.isWorldPlayingThisFrame())
        return;
    input->ProcessInput();
}

InputManager* GetInputManager()
{
    // The cast is unchecked and relies on this slot holding nothing but an InputManager.
    return static_cast<InputManager*>(GetManagerFromContext(kInputManagerSlot));
}

Object* GetInputManagerPtr()
{
    return GetManagerFromContext(kInputManagerSlot);
}

InputManager::InputManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode)
    , m_Axes(kMemDefault)
    , m_InputString(kMemString)
    , m_CompositionString(kMemString)
{
    // The table has no default initialiser, so it must be zeroed before anything reads it.
    memset(m_JoystickAxes, 0, sizeof(m_JoystickAxes));
    MakeDefaultAxes();
}

InputManager::~InputManager() = default;

void InputManager::Reset()
{
    Super::Reset();
    // MakeDefaultAxes appends, so without this the defaults would be added to the old axes.
    m_Axes.clear();
    m_CompositionString.clear();
    MakeDefaultAxes();
}

void InputManager::CheckConsistency()
{
    Super::CheckConsistency();
    // A consistency check therefore also drops held keys and current axis values, not just bad
    // settings.
    ResetInputAxes();
}

// ---- State input ----------------------------------------------------------------------------

void InputManager::SetKeyState(int32_t code, bool down)
{
    // Bit 0 must stay clear: AnyButton tests unbound buttons as code 0, and a set bit would make
    // them read as pressed.
    if (code <= kNoKey || code >= kKeyCodeCount)
        return;
    if (down)
    {
        // An auto-repeat of a held key is not a new press.
        if (!m_KeyState.Test(code))
            m_KeyDownThisFrame.Set(code);
        m_KeyState.Set(code);
    }
    else
    {
        // Only a held key can be released. A press and release within one frame leave both
        // per-frame bits set and the held bit clear, which is why GetKey also looks at the pressed
        // set.
        if (m_KeyState.Test(code))
            m_KeyUpThisFrame.Set(code);
        m_KeyState.Reset(code);
    }
}

void InputManager::SetJoystickAxis(int32_t joystick, int32_t axis, float value)
{
    // Row 0 is accepted, but the next ProcessInput overwrites it with the combined values.
    if (joystick < 0 || joystick >= kJoystickRowCount || axis < 0 || axis >= kJoystickAxisCount)
        return;
    m_JoystickAxes[joystick][axis] = value;
}

float InputManager::GetJoystickAxis(int32_t joystick, int32_t axis) const
{
    if (joystick < 0 || joystick >= kJoystickRowCount || axis < 0 || axis >= kJoystickAxisCount)
        return 0.0f;
    return m_JoystickAxes[joystick][axis];
}

// ---- Queries by name ------------------------------------------------------------------------

const InputAxis* InputManager::FindLargest(const core::string& name, bool raw) const
{
    // Hashed once here and handed to each HasName call along with the name.
    uint32_t hash = HashInputAxisName(name);
    const InputAxis* best = nullptr;
    float bestMagnitude = 0.0f;
    for (const InputAxis& axis : m_Axes)
    {
        if (!axis.HasName(hash, name))
            continue;
        // Magnitudes decide, but the callers return the signed value: with 0 from the keys and
        // -0.6 from a stick, GetAxis gives -0.6. At 1 and -1 the axis added first answers.
        float magnitude = std::fabs(raw ? axis.GetValueRaw() : axis.GetValue());
        // Strictly larger: the first of equal magnitudes wins.
        if (best == nullptr || magnitude > bestMagnitude)
        {
            // The null test above lets an axis at rest be chosen too, so a null result means that
            // no axis has the name.
            best = &axis;
            bestMagnitude = magnitude;
        }
    }
    return best;
}

float InputManager::GetAxis(const core::string& name) const
{
    const InputAxis* axis = FindLargest(name, false);
    return axis != nullptr ? axis->GetValue() : 0.0f;
}

float InputManager::GetAxisRaw(const core::string& name) const
{
    const InputAxis* axis = FindLargest(name, true);
    return axis != nullptr ? axis->GetValueRaw() : 0.0f;
}

// True when one of the four buttons of a matching axis is set in either bit set. Unlike
// FindLargest, it stops at the first hit, since the axes are simply combined with "or".
bool InputManager::AnyButton(const core::string& name, const KeyStateBits* first, const KeyStateBits* second, bool keyAxesOnly) const
{
    uint32_t hash = HashInputAxisName(name);
    for (const InputAxis& axis : m_Axes)
    {
        if (!axis.HasName(hash, name) || (keyAxesOnly && axis.type != kKeyOrMouseButtonAxis))
            continue;
        for (int32_t code : {axis.positiveButton, axis.negativeButton, axis.altPositiveButton, axis.altNegativeButton})
            if (first->Test(code) || (second != nullptr && second->Test(code)))
                return true;
    }
    return false;
}

bool InputManager::GetButton(const core::string& name) const
{
    // The pressed set is included so that a tap shorter than a frame still reads as held once.
    // Axes of other types count here, whereas the down and up queries accept key or mouse button
    // axes only.
    return AnyButton(name, &m_KeyState, &m_KeyDownThisFrame, false);
}

bool InputManager::GetButtonDown(const core::string& name) const
{
    return AnyButton(name, &m_KeyDownThisFrame, nullptr, true);
}

bool InputManager::GetButtonUp(const core::string& name) const
{
    return AnyButton(name, &m_KeyUpThisFrame, nullptr, true);
}

// ---- Frame cycle ----------------------------------------------------------------------------

void InputManager::ProcessInput()
{
    float* combined = m_JoystickAxes[0];
    // Row 0 must start at zero, because the loop only replaces smaller magnitudes and last frame's
    // peak would otherwise stick. Readings of 0.3 and -0.8 combine to -0.8; 0.5 on joystick 1 and
    // -0.5 on joystick 2 give 0.5.
    memset(combined, 0, sizeof(m_JoystickAxes[0]));
    // Per axis the reading of largest magnitude; the lower-numbered joystick wins a tie.
    for (int32_t row = 1; row < kJoystickRowCount; ++row)
        for (int32_t i = 0; i < kJoystickAxisCount; ++i)
            if (std::fabs(m_JoystickAxes[row][i]) > std::fabs(combined[i]))
                combined[i] = m_JoystickAxes[row][i];

    float deltaTime = s_FrameHooks.scaledDeltaTime != nullptr ? s_FrameHooks.scaledDeltaTime() : 0.0f;
    // Runs after the merge because each axis is handed this manager and can read row 0 from it.
    for (InputAxis& axis : m_Axes)
        axis.Update(*this, deltaTime);
}

void InputManager::InputEndFrame()
{
    // Held keys, joystick values and the mouse position carry over to the next frame; a key stays
    // held until its release arrives.
    m_KeyDownThisFrame.Clear();
    m_KeyUpThisFrame.Clear();
    m_MouseDelta = Vector2f();
    m_MouseScrollDelta = Vector2f();
    m_InputString = core::string(kMemString);
}

void InputManager::ResetInputAxes()
{
    for (InputAxis& axis : m_Axes)
        axis.ResetValues();
    // A key still physically down is forgotten: its next down event counts as a new press, and a
    // release without one sets no up bit. The mouse position and typed text are left as they are.
    m_KeyState.Clear();
    m_KeyDownThisFrame.Clear();
    m_KeyUpThisFrame.Clear();
    memset(m_JoystickAxes, 0, sizeof(m_JoystickAxes));
    m_MouseDelta = Vector2f();
    m_MouseScrollDelta = Vector2f();
}

// ---- Axes -----------------------------------------------------------------------------------

namespace
{
InputAxis& AddAxis(dynamic_array<InputAxis>& axes, const char* name)
{
    // The reference points into the array and may dangle after the next append, so finish with one
    // axis before adding another.
    InputAxis& axis = axes.emplace_back();
    axis.SetName(name);
    return axis;
}

void AddButton(dynamic_array<InputAxis>& axes, const char* name, const char* positive, const char* altPositive)
{
    AddAxis(axes, name).MakeButton(StringToKey(positive), StringToKey(altPositive));
}
}

void AddSubmitAndCancelAxes(dynamic_array<InputAxis>& axes)
{
    AddButton(axes, "Submit", "return", "joystick button 0");
    AddButton(axes, "Submit", "enter", "space");
    AddButton(axes, "Cancel", "escape", "joystick button 1");
}

// Appends without clearing. The key-driven Horizontal and Vertical come before the joystick ones
// of the same name, so the keys win when both have equal magnitude.
void InputManager::MakeDefaultAxes()
{
    AddAxis(m_Axes, "Horizontal").MakeAnalogKey(StringToKey("right"), StringToKey("left"), StringToKey("d"), StringToKey("a"));
    AddAxis(m_Axes, "Vertical").MakeAnalogKey(StringToKey("up"), StringToKey("down"), StringToKey("w"), StringToKey("s"));
    AddButton(m_Axes, "Fire1", "left ctrl", "mouse 0");
    AddButton(m_Axes, "Fire2", "left alt", "mouse 1");
    AddButton(m_Axes, "Fire3", "left shift", "mouse 2");
    AddButton(m_Axes, "Jump", "space", "");
    AddAxis(m_Axes, "Mouse X").MakeMouse(0);
    AddAxis(m_Axes, "Mouse Y").MakeMouse(1);
    AddAxis(m_Axes, "Mouse ScrollWheel").MakeMouse(2);
    AddAxis(m_Axes, "Horizontal").MakeJoystickAxis(0);
    InputAxis& vertical = AddAxis(m_Axes, "Vertical");
    vertical.MakeJoystickAxis(1);
    // Set before the next append, which could move the axis that the reference names.
    vertical.invert = true;
    AddButton(m_Axes, "Fire1", "joystick button 0", "");
    AddButton(m_Axes, "Fire2", "joystick button 1", "");
    AddButton(m_Axes, "Fire3", "joystick button 2", "");
    AddButton(m_Axes, "Jump", "joystick button 3", "");
    AddSubmitAndCancelAxes(m_Axes);
}

// ---- Stored form ----------------------------------------------------------------------------

template<class TransferFunction>
void InputManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    bool beforeSubmitAndCancel = false;
    // Only this reader is asked for the stored version; the other transfer types skip the branch
    // at compile time and leave the flag false.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        beforeSubmitAndCancel = transfer.IsVersionSmallerOrEqual(1);
    TRANSFER_WITH_FLAGS(m_Axes, kAlignBytesFlag);
    // Appended after the stored axes have been transferred, so they go at the end of the list: a
    // version 1 list of 15 axes ends up with 18.
    if (beforeSubmitAndCancel)
        AddSubmitAndCancelAxes(m_Axes);
}

IMPLEMENT_TRANSFERS(InputManager)

#pragma once
// The engine's view of the keyboard, the mouse and the joysticks for the current frame, and the
// game's input axes. The one instance lives in the input manager's global slot. The platform's
// event pump writes raw state into it (key transitions, mouse position and deltas, joystick
// values, typed text, quit requests); the player loop drives its frame cycle (ProcessInput before
// the fixed-step stage while the world plays, InputEndFrame late in the frame); scripts read it.
// Threads: main thread only, no lock.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Input/InputAxis.h"
#include "Runtime/Input/KeyStateBits.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Objects/GameManager.h"

enum SnapshotReadResult : int32_t
{
    kSnapshotRead = 0,
    kSnapshotTruncated,
    kSnapshotBadAxisCount,
    kSnapshotBadJoystickTable,
    kSnapshotBadKeySet,
};

class InputManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(InputManager, GlobalGameManager)
public:
    static const int32_t kJoystickRowCount = 12;
    static const int32_t kJoystickAxisCount = 28;
    // The most axes a state snapshot may carry.
    static const int32_t kMaxSnapshotAxes = 1024;

    InputManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~InputManager() override;

    // Back to the 18 default axes.
    void Reset() override;
    void CheckConsistency() override;

    // ---- State input --------------------------------------------------------------------------
    // Code 0 ("no key") and codes outside 0..569 are ignored: a controller button without a name
    // reports code 0, and every unbound axis button is 0 too.
    void SetKeyState(int32_t code, bool down);
    void SetJoystickAxis(int32_t joystick, int32_t axis, float value);
    void SetMouseDelta(const Vector2f& delta) { m_MouseDelta = delta; }
    void SetMouseScrollDelta(const Vector2f& delta) { m_MouseScrollDelta = delta; }
    void SetMousePosition(const Vector2f& position) { m_MousePosition = position; }
    void AppendInputString(const core::string& text) { m_InputString += text; }

    // ---- Queries by code (codes outside 0..569 read as not pressed) ---------------------------
    bool GetKey(int32_t code) const { return m_KeyState.Test(code) || m_KeyDownThisFrame.Test(code); }
    bool GetKeyDown(int32_t code) const { return m_KeyDownThisFrame.Test(code); }
    bool GetKeyUp(int32_t code) const { return m_KeyUpThisFrame.Test(code); }
    bool GetMouseButton(int32_t button) const { return GetKey(kFirstMouseButtonKey + button); }
    bool GetMouseButtonDown(int32_t button) const { return GetKeyDown(kFirstMouseButtonKey + button); }
    bool GetMouseButtonUp(int32_t button) const { return GetKeyUp(kFirstMouseButtonKey + button); }
    bool GetAnyKey() const { return m_KeyState.Any() || m_KeyDownThisFrame.Any(); }
    bool GetAnyKeyDown() const { return m_KeyDownThisFrame.Any(); }
    // 0 outside the table.
    float GetJoystickAxis(int32_t joystick, int32_t axis) const;

    // ---- Queries by axis name (case-sensitive; 0 / false when no axis has the name) -----------
    float GetAxis(const core::string& name) const;
    float GetAxisRaw(const core::string& name) const;
    bool GetButton(const core::string& name) const;
    bool GetButtonDown(const core::string& name) const;
    bool GetButtonUp(const core::string& name) const;

    // ---- Frame cycle --------------------------------------------------------------------------
    // Combines the joysticks into row 0 and updates every axis with the frame's scaled delta
    // time, which the player loop hands over from the time manager.
    void ProcessInput(float scaledDeltaTime);
    // Clears the per-frame bits, deltas and typed text.
    void InputEndFrame();
    // Input starts afresh: axis values, key bits, joystick values and deltas go to 0.
    void ResetInputAxes();

    // ---- Axes ---------------------------------------------------------------------------------
    void MakeDefaultAxes();
    dynamic_array<InputAxis>& GetAxes() { return m_Axes; }
    const dynamic_array<InputAxis>& GetAxes() const { return m_Axes; }

    // ---- State snapshot (another machine's complete input state, once per frame) --------------
    // Appends the snapshot to `out`.
    void WriteStateSnapshot(dynamic_array<uint8_t>& out) const;
    // Replaces the axes, joystick table, key sets, mouse and reserved words from a snapshot. A
    // snapshot that is truncated or out of bounds changes nothing and logs one error. When
    // bytesRead is given it receives the snapshot's length, for a reader of what follows it.
    [[nodiscard]] SnapshotReadResult ReadStateSnapshot(const uint8_t* data, size_t size, size_t* bytesRead = nullptr);

    // ---- Fields read and written by scripts and the platform layer ----------------------------
    const Vector2f& GetMouseDelta() const { return m_MouseDelta; }
    const Vector2f& GetMouseScrollDelta() const { return m_MouseScrollDelta; }
    const Vector2f& GetMousePosition() const { return m_MousePosition; }
    const core::string& GetInputString() const { return m_InputString; }
    const core::string& GetCompositionString() const { return m_CompositionString; }
    Vector2f GetCompositionCursorPos() const { return m_CompositionCursorPos; }
    void SetCompositionCursorPos(const Vector2f& position) { m_CompositionCursorPos = position; }
    int32_t GetIMECompositionMode() const { return m_IMECompositionMode; }
    void SetIMECompositionMode(int32_t mode) { m_IMECompositionMode = mode; }
    bool GetIMEIsSelected() const { return m_IMEIsSelected; }
    bool GetSimulateMouseWithTouches() const { return m_SimulateMouseWithTouches; }
    void SetSimulateMouseWithTouches(bool simulate) { m_SimulateMouseWithTouches = simulate; }
    bool GetEatKeyPressOnTextFieldFocus() const { return m_EatKeyPressOnTextFieldFocus; }
    void SetEatKeyPressOnTextFieldFocus(bool eat) { m_EatKeyPressOnTextFieldFocus = eat; }
    bool GetTextFieldInput() const { return m_TextFieldInput; }
    void SetTextFieldInput(bool input) { m_TextFieldInput = input; }

    // Both quit flags move together; either set means a quit is in progress.
    bool GetShouldQuit() const { return m_ShouldQuit; }
    bool GetQuitPending() const { return m_QuitPending; }
    void RequestQuit() { m_ShouldQuit = m_QuitPending = true; }
    void CancelQuit() { m_ShouldQuit = m_QuitPending = false; }

private:
    const InputAxis* FindLargest(const core::string& name, bool raw) const;
    bool AnyButton(const core::string& name, const KeyStateBits* first, const KeyStateBits* second, bool keyAxesOnly) const;

    dynamic_array<InputAxis> m_Axes;
    KeyStateBits m_KeyState;
    KeyStateBits m_KeyDownThisFrame;
    KeyStateBits m_KeyUpThisFrame;
    Vector2f m_MouseDelta;
    Vector2f m_MouseScrollDelta;
    Vector2f m_MousePosition;
    // Row 0 combines all joysticks; row j holds joystick j.
    float m_JoystickAxes[kJoystickRowCount][kJoystickAxisCount];
    core::string m_InputString;
    core::string m_CompositionString;
    Vector2f m_CompositionCursorPos;
    bool m_TextFieldInput = false;
    bool m_EatKeyPressOnTextFieldFocus = true;
    int32_t m_IMECompositionMode = 0;
    bool m_IMEIsSelected = false;
    // Only the state snapshot reads or writes these.
    uint32_t m_Reserved[2] = {0, 0};
    bool m_QuitPending = false;
    bool m_ShouldQuit = false;
    bool m_SimulateMouseWithTouches = true;

    friend class InputStateSnapshotReader;
};

// The manager in the input slot; null before the global managers are loaded.
InputManager* GetInputManager();
Object* GetInputManagerPtr();

// Appends the two "Submit" axes and the "Cancel" axis that settings of class version 1 lack.
void AddSubmitAndCancelAxes(dynamic_array<InputAxis>& axes);

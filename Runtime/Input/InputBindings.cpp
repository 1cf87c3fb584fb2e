// Keyboard, mouse, axes and the fixed answers of the sensors a desktop lacks. Every call is
// static and reads the input manager, which the event pump fills between frames. A missing
// manager (before the global managers load) answers as if nothing were pressed.
#include "Runtime/Input/InputBindings.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Input/PlatformSensors.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Bindings/ScriptingStringArgument.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
// Selects which of the manager's three key questions a shared helper asks, so the checks on codes,
// names and buttons are written once for all three.
enum KeyQuery
{
    kHeld,
    kWentDown,
    kWentUp,
};

// The common end of the key and mouse-button paths. Callers have checked the code by now; a
// missing manager is handled here, so bad arguments raise even when there is no manager to ask.
bool QueryKey(int32_t code, KeyQuery query)
{
    const InputManager* input = GetInputManager();
    if (input == nullptr)
        return false;
    switch (query)
    {
        case kHeld: return input->GetKey(code);
        case kWentDown: return input->GetKeyDown(code);
        default: return input->GetKeyUp(code);
    }
}

uint8_t KeyByCode(int32_t code, KeyQuery query)
{
    // kNoKey is a valid value of the script's enum and simply is never pressed, so it must be
    // answered before the range check and without raising.
    if (code == kNoKey)
        return 0;
    // The upper bound is exclusive: kKeyCodeCount itself is refused. Only codes that pass reach
    // the manager.
    if (code < 0 || code >= kKeyCodeCount)
        RaiseArgumentException("Invalid KeyCode enum.");
    return QueryKey(code, query) ? 1 : 0;
}

// The name's converted text is released before anything is raised.
uint8_t KeyByName(ScriptingStringPtr name, KeyQuery query)
{
    // Holds the exception across the end of the inner block. Raising inside the block could leave
    // the function while the converted text is still alive.
    ScriptingExceptionPtr refusal = nullptr;
    int32_t code = kNoKey;
    {
        ScriptingStringArgumentText text(name);
        code = StringToKey(text.c_str());
        // The exception has to be created here, while the text still exists, because its message
        // quotes the name. An unknown name is an error, unlike kNoKey passed as a code, which
        // answers 0.
        if (code == kNoKey)
            refusal = CreateArgumentException("Input Key named: %s is unknown", text.c_str());
    }
    if (refusal != nullptr)
        RaiseScriptingException(refusal);
    return QueryKey(code, query) ? 1 : 0;
}

uint8_t MouseButton(int32_t button, KeyQuery query)
{
    // The unsigned comparison covers both ends at once: -1 becomes 4294967295 and fails the same
    // test as an index that is too large.
    if (uint32_t(button) >= uint32_t(kMouseButtonCount))
        RaiseArgumentException("Invalid mouse button index.");
    // Mouse buttons are a run of key codes, so button 2 is asked as kFirstMouseButtonKey + 2 and
    // goes the same way as a keyboard key.
    return QueryKey(kFirstMouseButtonKey + button, query) ? 1 : 0;
}

// The call table needs a plain function address for each script call, so these wrappers fix the
// query and leave the checks to the helpers.
uint8_t Input_GetKeyInt(int32_t code) { return KeyByCode(code, kHeld); }
uint8_t Input_GetKeyDownInt(int32_t code) { return KeyByCode(code, kWentDown); }
uint8_t Input_GetKeyUpInt(int32_t code) { return KeyByCode(code, kWentUp); }
uint8_t Input_GetKeyString(ScriptingStringPtr name) { return KeyByName(name, kHeld); }
uint8_t Input_GetKeyDownString(ScriptingStringPtr name) { return KeyByName(name, kWentDown); }
uint8_t Input_GetKeyUpString(ScriptingStringPtr name) { return KeyByName(name, kWentUp); }
uint8_t Input_GetMouseButton(int32_t button) { return MouseButton(button, kHeld); }
uint8_t Input_GetMouseButtonDown(int32_t button) { return MouseButton(button, kWentDown); }
uint8_t Input_GetMouseButtonUp(int32_t button) { return MouseButton(button, kWentUp); }

uint8_t Input_get_anyKey()
{
    const InputManager* input = GetInputManager();
    // && binds tighter than ?:, so the manager is tested before it is used and the whole condition
    // picks 1 or 0.
    return input != nullptr && input->GetAnyKey() ? 1 : 0;
}

uint8_t Input_get_anyKeyDown()
{
    const InputManager* input = GetInputManager();
    return input != nullptr && input->GetAnyKeyDown() ? 1 : 0;
}

// The manager's method is a template argument, not a runtime one, so each instance is a separate
// function whose address fits the call table. A new button query needs only a table line.
template<bool (InputManager::*query)(const core::string&) const>
uint8_t ButtonByName(ScriptingStringPtr name)
{
    const InputManager* input = GetInputManager();
    // Tested before the name is converted, so without a manager the name is not looked at.
    if (input == nullptr)
        return 0;
    ScriptingStringArgumentText text(name);
    // The string is built from pointer and size, so its length is the converted text's own and is
    // not searched for.
    return (input->*query)(core::string(text.c_str(), text.size())) ? 1 : 0;
}

// The float twin of ButtonByName, used for the smoothed and the raw axis value. Without a manager
// the axis reads as resting at 0.
template<float (InputManager::*query)(const core::string&) const>
float AxisByName(ScriptingStringPtr name)
{
    const InputManager* input = GetInputManager();
    if (input == nullptr)
        return 0.0f;
    ScriptingStringArgumentText text(name);
    return (input->*query)(core::string(text.c_str(), text.size()));
}

// Without a manager there are no axis values to clear, so the call does nothing.
void Input_ResetInputAxes()
{
    if (InputManager* input = GetInputManager())
        input->ResetInputAxes();
}

// Structures go back through a pointer that the caller provides. It is written on both paths, so
// the script never sees leftover memory. The position has two coordinates; z is filled with 0 to
// match the script's three-part vector.
void Input_INTERNAL_get_mousePosition(Vector3f* out)
{
    const InputManager* input = GetInputManager();
    Vector2f position = input != nullptr ? input->GetMousePosition() : Vector2f{0.0f, 0.0f};
    *out = Vector3f{position.x, position.y, 0.0f};
}

void Input_INTERNAL_get_mouseScrollDelta(Vector2f* out)
{
    const InputManager* input = GetInputManager();
    *out = input != nullptr ? input->GetMouseScrollDelta() : Vector2f{0.0f, 0.0f};
}

// Fixed answers shared by many table entries. They declare no parameters and so ignore whatever
// the script call passes. Giving one entry real behaviour means pointing its table line at a
// function of its own; changing one of these would change every entry that uses it.
uint8_t AnswersTrue() { return 1; }
uint8_t AnswersFalse() { return 0; }
int32_t AnswersZero() { return 0; }
void DoesNothing() {}

ScriptingStringPtr Input_get_inputString()
{
    const InputManager* input = GetInputManager();
    // Without a manager an empty engine string goes through the same conversion, so both cases
    // hand the script a string made the same way.
    return CreateScriptingStringFromEngineString(input != nullptr ? input->GetInputString() : core::string());
}

ScriptingStringPtr Input_get_compositionString()
{
    const InputManager* input = GetInputManager();
    return CreateScriptingStringFromEngineString(input != nullptr ? input->GetCompositionString() : core::string());
}

// Mode 0 is the answer without a manager. The mode is otherwise passed through as a plain number,
// with no range check in either direction.
int32_t Input_get_imeCompositionMode()
{
    const InputManager* input = GetInputManager();
    return input != nullptr ? input->GetIMECompositionMode() : 0;
}

void Input_set_imeCompositionMode(int32_t mode)
{
    // With no manager the new mode is dropped, not kept for later, so a following read still gives
    // 0.
    if (InputManager* input = GetInputManager())
        input->SetIMECompositionMode(mode);
}

uint8_t Input_get_imeIsSelected()
{
    const InputManager* input = GetInputManager();
    return input != nullptr && input->GetIMEIsSelected() ? 1 : 0;
}

void Input_INTERNAL_get_compositionCursorPos(Vector2f* out)
{
    const InputManager* input = GetInputManager();
    *out = input != nullptr ? input->GetCompositionCursorPos() : Vector2f{0.0f, 0.0f};
}

void Input_INTERNAL_set_compositionCursorPos(const Vector2f* value)
{
    // The pointer is read only when there is a manager to receive the position.
    if (InputManager* input = GetInputManager())
        input->SetCompositionCursorPos(*value);
}

uint8_t Input_get_eatKeyPressOnTextFieldFocus()
{
    const InputManager* input = GetInputManager();
    // Without a manager this answers 1, unlike the key queries: the test is == nullptr with ||,
    // not != nullptr with &&. Turning it into the usual form would flip that answer.
    return input == nullptr || input->GetEatKeyPressOnTextFieldFocus() ? 1 : 0;
}

void Input_set_eatKeyPressOnTextFieldFocus(uint8_t eat)
{
    if (InputManager* input = GetInputManager())
        input->SetEatKeyPressOnTextFieldFocus(eat != 0);
}

uint8_t Input_get_simulateMouseWithTouches()
{
    const InputManager* input = GetInputManager();
    // Answers 1 without a manager, like the text-field setting above.
    return input == nullptr || input->GetSimulateMouseWithTouches() ? 1 : 0;
}

void Input_set_simulateMouseWithTouches(uint8_t simulate)
{
    // A setting made while there is no manager is lost, and the getter goes on answering 1.
    if (InputManager* input = GetInputManager())
        input->SetSimulateMouseWithTouches(simulate != 0);
}

// There are no touches and no acceleration events: every index is out of bounds.
void Input_INTERNAL_CALL_GetIndexed(int32_t, void*)
{
    // Both indexed calls, touch and acceleration event, end here. The result pointer stays
    // unwritten, which fits the counts of 0 that the table reports for them.
    RaiseArgumentException("Index out of bounds.");
}

// Written in full, so the caller's vector holds zeros and not its earlier contents.
void Input_INTERNAL_get_acceleration(Vector3f* out) { *out = Vector3f{0.0f, 0.0f, 0.0f}; }

// ---- Compass, location and gyroscope: a desktop has none ------------------------------------
float Compass_get_magneticHeading() { return PlatformSensors::GetCompassReading().magneticHeading; }
// Each getter fetches the reading again, so values read one after another are not tied to a single
// reading.
float Compass_get_trueHeading() { return PlatformSensors::GetCompassReading().trueHeading; }
float Compass_get_headingAccuracy() { return PlatformSensors::GetCompassReading().headingAccuracy; }
double Compass_get_timestamp() { return PlatformSensors::GetCompassReading().timestamp; }
// Compass and location calls are instance calls; the receiver carries nothing.
void Compass_INTERNAL_get_rawVector(ScriptingObjectPtr, Vector3f* out) { *out = PlatformSensors::GetCompassReading().rawVector; }

// The one status for which lastData prints no message.
const int32_t kLocationServiceRunning = 2;

// The record is returned by value, as the script declares it.
LocationRecord LocationService_get_lastData(ScriptingObjectPtr)
{
    // The message is a hint, not an error: the script still gets a record, and it is a default one
    // whatever the status.
    if (PlatformSensors::GetLocationStatus() != kLocationServiceRunning)
        PrintConsole("Location service updates are not enabled. Check LocationService.status before querying last location.\n");
    return LocationRecord();
}

int32_t LocationService_get_status() { return PlatformSensors::GetLocationStatus(); }
uint8_t LocationService_get_isEnabledByUser() { return PlatformSensors::IsLocationEnabledByUser() ? 1 : 0; }

// The identity rotation, with w at 1. Four zeros would not be a rotation and would spoil any
// quaternion multiplied by them. The gyroscope index is ignored, since every index gets the same
// answer.
void Gyroscope_attitude(int32_t, Quaternionf* out) { *out = Quaternionf{0.0f, 0.0f, 0.0f, 1.0f}; }
// Serves the rotation rate, the unbiased rate, gravity and user acceleration, which share one
// signature.
void Gyroscope_zero(int32_t, Vector3f* out) { *out = Vector3f{0.0f, 0.0f, 0.0f}; }
float Gyroscope_getUpdateInterval(int32_t) { return 0.0f; }
// Stays 0 after a script switches the gyroscope on, because the matching setter does nothing.
uint8_t Gyroscope_getEnabled(int32_t) { return 0; }

// Adjacent literals join, so "Input::GetAxis" gets the namespace in front. The cast drops the
// function's type: the compiler can't check a signature against the script's declaration, so
// parameters and return type must be matched by hand.
#define CALL(name, function) { "TovanEngine." name, reinterpret_cast<const void*>(function) }
// The pair of nulls marks the end, because the table is handed on as a bare pointer without a
// length. New entries must go before it.
const InternalCallEntry kInputCalls[] = {
    CALL("Input::GetKeyInt", Input_GetKeyInt),
    CALL("Input::GetKeyString", Input_GetKeyString),
    CALL("Input::GetKeyUpInt", Input_GetKeyUpInt),
    CALL("Input::GetKeyUpString", Input_GetKeyUpString),
    CALL("Input::GetKeyDownInt", Input_GetKeyDownInt),
    CALL("Input::GetKeyDownString", Input_GetKeyDownString),
    CALL("Input::GetAxis", AxisByName<&InputManager::GetAxis>),
    CALL("Input::GetAxisRaw", AxisByName<&InputManager::GetAxisRaw>),
    CALL("Input::GetButton", ButtonByName<&InputManager::GetButton>),
    CALL("Input::GetButtonDown", ButtonByName<&InputManager::GetButtonDown>),
    CALL("Input::GetButtonUp", ButtonByName<&InputManager::GetButtonUp>),
    CALL("Input::GetMouseButton", Input_GetMouseButton),
    CALL("Input::GetMouseButtonDown", Input_GetMouseButtonDown),
    CALL("Input::GetMouseButtonUp", Input_GetMouseButtonUp),
    CALL("Input::ResetInputAxes", Input_ResetInputAxes),
    CALL("Input::get_anyKey", Input_get_anyKey),
    CALL("Input::get_anyKeyDown", Input_get_anyKeyDown),
    CALL("Input::INTERNAL_get_mousePosition", Input_INTERNAL_get_mousePosition),
    CALL("Input::INTERNAL_get_mouseScrollDelta", Input_INTERNAL_get_mouseScrollDelta),
    CALL("Input::get_mousePresent", AnswersTrue),
    CALL("Input::get_inputString", Input_get_inputString),
    CALL("Input::get_compositionString", Input_get_compositionString),
    CALL("Input::get_imeCompositionMode", Input_get_imeCompositionMode),
    CALL("Input::set_imeCompositionMode", Input_set_imeCompositionMode),
    CALL("Input::get_imeIsSelected", Input_get_imeIsSelected),
    CALL("Input::INTERNAL_get_compositionCursorPos", Input_INTERNAL_get_compositionCursorPos),
    CALL("Input::INTERNAL_set_compositionCursorPos", Input_INTERNAL_set_compositionCursorPos),
    CALL("Input::get_eatKeyPressOnTextFieldFocus", Input_get_eatKeyPressOnTextFieldFocus),
    CALL("Input::set_eatKeyPressOnTextFieldFocus", Input_set_eatKeyPressOnTextFieldFocus),
    CALL("Input::get_simulateMouseWithTouches", Input_get_simulateMouseWithTouches),
    CALL("Input::set_simulateMouseWithTouches", Input_set_simulateMouseWithTouches),
    CALL("Input::get_touchCount", AnswersZero),
    CALL("Input::get_accelerationEventCount", AnswersZero),
    CALL("Input::INTERNAL_CALL_GetTouch", Input_INTERNAL_CALL_GetIndexed),
    CALL("Input::INTERNAL_CALL_GetAccelerationEvent", Input_INTERNAL_CALL_GetIndexed),
    CALL("Input::get_touchSupported", AnswersFalse),
    CALL("Input::get_stylusTouchSupported", AnswersFalse),
    CALL("Input::get_touchPressureSupported", AnswersFalse),
    CALL("Input::get_multiTouchEnabled", AnswersFalse),
    CALL("Input::set_multiTouchEnabled", DoesNothing),
    CALL("Input::get_isGyroAvailable", AnswersFalse),
    CALL("Input::get_compensateSensors", AnswersFalse),
    CALL("Input::set_compensateSensors", DoesNothing),
    CALL("Input::get_backButtonLeavesApp", AnswersFalse),
    CALL("Input::set_backButtonLeavesApp", DoesNothing),
    CALL("Input::get_deviceOrientation", AnswersZero),
    CALL("Input::mainGyroIndex_Internal", AnswersZero),
    CALL("Input::INTERNAL_get_acceleration", Input_INTERNAL_get_acceleration),
    CALL("Compass::get_enabled", AnswersFalse),
    CALL("Compass::set_enabled", DoesNothing),
    CALL("Compass::get_magneticHeading", Compass_get_magneticHeading),
    CALL("Compass::get_trueHeading", Compass_get_trueHeading),
    CALL("Compass::get_headingAccuracy", Compass_get_headingAccuracy),
    CALL("Compass::get_timestamp", Compass_get_timestamp),
    CALL("Compass::INTERNAL_get_rawVector", Compass_INTERNAL_get_rawVector),
    CALL("LocationService::Start", DoesNothing),
    CALL("LocationService::Stop", DoesNothing),
    CALL("LocationService::get_status", LocationService_get_status),
    CALL("LocationService::get_isEnabledByUser", LocationService_get_isEnabledByUser),
    CALL("LocationService::get_lastData", LocationService_get_lastData),
    CALL("Gyroscope::setEnabled_Internal", DoesNothing),
    CALL("Gyroscope::getEnabled_Internal", Gyroscope_getEnabled),
    CALL("Gyroscope::setUpdateInterval_Internal", DoesNothing),
    CALL("Gyroscope::getUpdateInterval_Internal", Gyroscope_getUpdateInterval),
    CALL("Gyroscope::INTERNAL_CALL_attitude_Internal", Gyroscope_attitude),
    CALL("Gyroscope::INTERNAL_CALL_rotationRate_Internal", Gyroscope_zero),
    CALL("Gyroscope::INTERNAL_CALL_rotationRateUnbiased_Internal", Gyroscope_zero),
    CALL("Gyroscope::INTERNAL_CALL_gravity_Internal", Gyroscope_zero),
    CALL("Gyroscope::INTERNAL_CALL_userAcceleration_Internal", Gyroscope_zero),
    { nullptr, nullptr },
};
#undef CALL
}

// Passes the whole table on in one call. It takes no arguments, so its address can serve as the
// registration callback below.
void RegisterInputBindings()
{
    RegisterInternalCallBlock(kInputCalls);
}

// Gives out the table itself, not a copy. It is constant and lives as long as the program, so the
// pointer stays valid.
const InternalCallEntry* GetInputBindingBlock() { return kInputCalls; }

// Only the function's address is handed over here; the table is not registered by this call
// itself. Install and remove must name the same function, since that address is all that
// identifies the block.
void InstallInputBindingBlocks() { AddBindingBlockRegistration(&RegisterInputBindings); }
void RemoveInputBindingBlocks() { RemoveBindingBlockRegistration(&RegisterInputBindings); }

// Screen calls forward to the screen manager, whose resolution and full-screen requests take
// effect at the end of the frame; Display calls to the display table; the cursor to the window's
// cursor. Without a screen manager (before the window exists) the getters answer 0 and the
// setters do nothing.
#include "Platform/LinuxWindow/ScreenBindings.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Platform/LinuxWindow/DisplayTable.h"
#include "Platform/LinuxWindow/GameControllers.h"
#include "Platform/LinuxWindow/JoystickNameRegistry.h"
#include "Runtime/Mono/Bindings/ScriptingStringArgument.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Platform/LinuxWindow/MouseCursor.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Settings/ScreenManager.h"
#include <cstring>

namespace
{
int32_t Screen_get_width() { ScreenManager* screen = GetScreenManagerPtr(); return screen != nullptr ? screen->GetWidth() : 0; }
int32_t Screen_get_height() { ScreenManager* screen = GetScreenManagerPtr(); return screen != nullptr ? screen->GetHeight() : 0; }
float Screen_get_dpi() { ScreenManager* screen = GetScreenManagerPtr(); return screen != nullptr ? screen->GetDPI() : 0.0f; }

// Booleans cross to the scripts as one byte, 0 or 1, here and in the other calls of this table.
uint8_t Screen_get_fullScreen()
{
    ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr && screen->IsFullscreen() ? 1 : 0;
}

// Only a change of the state the window is heading to is requested: asking again for the
// pending state would queue a needless mode switch.
void Screen_set_fullScreen(uint8_t fullScreen)
{
    // With a switch to full screen pending on a window that is still windowed, asking for full
    // screen again does nothing, while asking for windowed is a change and goes through.
    ScreenManager* screen = GetScreenManagerPtr();
    if (screen != nullptr && screen->GetRequestedOrCurrentFullscreen() != (fullScreen != 0))
        screen->RequestSetFullscreen(fullScreen != 0);
}

void Screen_SetResolution(int32_t width, int32_t height, uint8_t fullScreen, int32_t preferredRefreshRate)
{
    // The numbers are passed on as the script gave them; no range is checked at this level.
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->RequestResolution(width, height, fullScreen != 0, preferredRefreshRate);
}

// The struct is returned through a pointer the caller provides, and it is written in every case:
// without a screen manager it receives a default Resolution.
void Screen_INTERNAL_get_currentResolution(Resolution* out)
{
    ScreenManager* screen = GetScreenManagerPtr();
    *out = screen != nullptr ? screen->GetCurrentResolution() : Resolution();
}

ScriptingArrayPtr Screen_get_resolutions()
{
    // Stays empty without a screen manager, so the script then gets an array of length zero rather
    // than null.
    dynamic_array<Resolution> modes(kMemTempAlloc);
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->GetResolutions(modes);
    // The element size given is that of the native struct, and the modes are copied in as raw
    // bytes. The script's Resolution must therefore keep the same fields in the same order and
    // size; a change on one side needs the same change on the other.
    ScriptingArrayPtr array = CreateScriptingArray(GetCoreScriptingClasses().Class(kCoreResolution), sizeof(Resolution), int32_t(modes.size()));
    if (!modes.empty())
        std::memcpy(GetScriptingArrayElementPtr(array, 0, sizeof(Resolution)), modes.data(), modes.size() * sizeof(Resolution));
    // The script receives its own copy; changing it does not affect the screen manager's list.
    return array;
}

int32_t Screen_get_sleepTimeout() { ScreenManager* screen = GetScreenManagerPtr(); return screen != nullptr ? screen->GetSleepTimeout() : 0; }
void Screen_set_sleepTimeout(int32_t timeout) { if (ScreenManager* screen = GetScreenManagerPtr()) screen->SetSleepTimeout(timeout); }
int32_t Screen_get_orientation() { ScreenManager* screen = GetScreenManagerPtr(); return screen != nullptr ? screen->GetScreenOrientation() : 0; }
void Screen_set_orientation(int32_t orientation) { if (ScreenManager* screen = GetScreenManagerPtr()) screen->SetRequestedOrientation(orientation); }

// The script properties take no orientation argument, so the orientation is fixed at compile time:
// each of the four kAutorotate values in the table below yields its own getter and setter with the
// plain property signature.
template<int32_t bit>
uint8_t GetAutorotate()
{
    ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr && screen->IsOrientationAllowed(bit) ? 1 : 0;
}

// Changes the one orientation named by the template argument; the allowed flag arrives as a byte,
// and any value other than 0 counts as true.
template<int32_t bit>
void SetAutorotate(uint8_t allowed)
{
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->SetAllowedOrientation(bit, allowed != 0);
}

// Unlike the other getters, this one answers 1 without a screen manager: no window has hidden the
// cursor yet.
uint8_t Cursor_get_visible() { ScreenManager* screen = GetScreenManagerPtr(); return screen == nullptr || screen->GetShowCursor() ? 1 : 0; }
void Cursor_set_visible(uint8_t visible) { if (ScreenManager* screen = GetScreenManagerPtr()) screen->SetShowCursor(visible != 0); }
// The mode travels as a plain integer in both directions; the setter leaves it to the screen
// manager to judge the value.
int32_t Cursor_get_lockState() { ScreenManager* screen = GetScreenManagerPtr(); return screen != nullptr ? screen->GetLockCursor() : 0; }
void Cursor_set_lockState(int32_t mode) { if (ScreenManager* screen = GetScreenManagerPtr()) screen->SetLockCursor(mode); }

// The texture is optional: null or unbound selects the default cursor.
void Cursor_INTERNAL_CALL_SetCursor(ScriptingObjectPtr texture, const Vector2f* hotspot, int32_t mode)
{
    SetCursor(GetEngineObjectFromScriptingObject(texture), *hotspot, mode);
}

uint8_t Display_GetActiveImp(int32_t index) { return DisplayGetActive(index) ? 1 : 0; }
// The script call returns nothing, so the success flag of DisplayActivate is dropped; GetActiveImp
// is the way to ask afterwards.
void Display_ActivateDisplayImpl(int32_t index) { (void)DisplayActivate(index); }
void Display_GetSystemExtImpl(int32_t index, int32_t* width, int32_t* height) { DisplayGetSystemExt(index, width, height); }
void Display_GetRenderingExtImpl(int32_t index, int32_t* width, int32_t* height) { DisplayGetRenderingExt(index, width, height); }

// One window: no point lies on another display.
int32_t Display_RelativeMouseAtImpl(int32_t, int32_t, int32_t* x, int32_t* y)
{
    *x = 0;
    *y = 0;
    // Both coordinates were written before returning, so the caller does not read unset values.
    return 0;
}

// The joysticks the window system reports, then those native modules registered (empty while
// disconnected), in the numbering their keys use.
ScriptingArrayPtr Input_GetJoystickNames()
{
    // A name's position in the final array is its joystick number, so the two groups must keep
    // this order and disconnected entries must keep their empty place. Dropping empty names would
    // shift the joysticks after them.
    dynamic_array<core::string> names(kMemTempAlloc);
    GetJoystickNames(names);
    dynamic_array<core::string> registered(kMemTempAlloc);
    GetRegisteredJoystickNames(registered);
    for (const core::string& name : registered)
        names.push_back(name);
    // Strings are references in a script array, hence the pointer-sized elements. Each one is
    // created and stored singly; the byte copy used for the resolutions would not produce script
    // strings.
    ScriptingArrayPtr array = CreateScriptingArray(GetCommonScriptingClasses().Class(kCommonString), sizeof(void*), int32_t(names.size()));
    for (size_t i = 0; i < names.size(); ++i)
        SetScriptingArrayStringElement(array, int32_t(i), CreateScriptingStringFromEngineString(names[i]));
    return array;
}

uint8_t Input_IsJoystickPreconfigured(ScriptingStringPtr name)
{
    // Converts the script string to engine text for the lookup; the length is passed along, so the
    // text is not cut at a terminator.
    ScriptingStringArgumentText text(name);
    return IsJoystickPreconfigured(core::string(text.c_str(), text.size())) ? 1 : 0;
}

// Always answers 0 and changes nothing.
uint8_t Display_SetParamsImpl() { return 0; }
// Shared by two Display calls that have no effect with this window layer; their table rows still
// give the scripts a function to call.
void DoesNothing() {}

// Adjacent literals join, so CALL("Screen::get_width", ...) registers
// "TovanEngine.Screen::get_width". The cast discards the function's type: the compiler cannot
// check a signature against the script declaration, so both must be kept in step by hand.
#define CALL(name, function) { "TovanEngine." name, reinterpret_cast<const void*>(function) }
// The pair of null pointers ends the table. GetScreenBindingBlock hands out a bare pointer without
// a count, so new rows must go before that last one.
const InternalCallEntry kScreenCalls[] = {
    CALL("Screen::get_width", Screen_get_width),
    CALL("Screen::get_height", Screen_get_height),
    CALL("Screen::get_dpi", Screen_get_dpi),
    CALL("Screen::get_fullScreen", Screen_get_fullScreen),
    CALL("Screen::set_fullScreen", Screen_set_fullScreen),
    CALL("Screen::SetResolution", Screen_SetResolution),
    CALL("Screen::INTERNAL_get_currentResolution", Screen_INTERNAL_get_currentResolution),
    CALL("Screen::get_resolutions", Screen_get_resolutions),
    CALL("Screen::get_sleepTimeout", Screen_get_sleepTimeout),
    CALL("Screen::set_sleepTimeout", Screen_set_sleepTimeout),
    CALL("Screen::get_orientation", Screen_get_orientation),
    CALL("Screen::set_orientation", Screen_set_orientation),
    CALL("Screen::get_autorotateToPortrait", GetAutorotate<kAutorotatePortrait>),
    CALL("Screen::set_autorotateToPortrait", SetAutorotate<kAutorotatePortrait>),
    CALL("Screen::get_autorotateToPortraitUpsideDown", GetAutorotate<kAutorotatePortraitUpsideDown>),
    CALL("Screen::set_autorotateToPortraitUpsideDown", SetAutorotate<kAutorotatePortraitUpsideDown>),
    CALL("Screen::get_autorotateToLandscapeLeft", GetAutorotate<kAutorotateLandscapeLeft>),
    CALL("Screen::set_autorotateToLandscapeLeft", SetAutorotate<kAutorotateLandscapeLeft>),
    CALL("Screen::get_autorotateToLandscapeRight", GetAutorotate<kAutorotateLandscapeRight>),
    CALL("Screen::set_autorotateToLandscapeRight", SetAutorotate<kAutorotateLandscapeRight>),
    CALL("Cursor::get_visible", Cursor_get_visible),
    CALL("Cursor::set_visible", Cursor_set_visible),
    CALL("Cursor::get_lockState", Cursor_get_lockState),
    CALL("Cursor::set_lockState", Cursor_set_lockState),
    CALL("Cursor::INTERNAL_CALL_SetCursor", Cursor_INTERNAL_CALL_SetCursor),
    CALL("Input::GetJoystickNames", Input_GetJoystickNames),
    CALL("Input::IsJoystickPreconfigured", Input_IsJoystickPreconfigured),
    CALL("Display::GetActiveImp", Display_GetActiveImp),
    CALL("Display::ActivateDisplayImpl", Display_ActivateDisplayImpl),
    CALL("Display::GetSystemExtImpl", Display_GetSystemExtImpl),
    CALL("Display::GetRenderingExtImpl", Display_GetRenderingExtImpl),
    CALL("Display::RelativeMouseAtImpl", Display_RelativeMouseAtImpl),
    CALL("Display::SetParamsImpl", Display_SetParamsImpl),
    CALL("Display::SetRenderingResolutionImpl", DoesNothing),
    CALL("Display::GetRenderingBuffersImpl", DoesNothing),
    { nullptr, nullptr },
};
#undef CALL
}

void RegisterScreenBindings()
{
    RegisterInternalCallBlock(kScreenCalls);
}

// Gives access to the same static table without registering it; the caller must not free it.
const InternalCallEntry* GetScreenBindingBlock() { return kScreenCalls; }

// Adding and removing name the same function, which is how the registration is identified at
// teardown.
void InstallScreenBindingBlocks() { AddBindingBlockRegistration(&RegisterScreenBindings); }
void RemoveScreenBindingBlocks() { RemoveBindingBlockRegistration(&RegisterScreenBindings); }

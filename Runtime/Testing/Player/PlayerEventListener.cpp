/*
 * Class initialization registers three handlers against the listener's type, and each message
 * delivered to a listener then appends a fixed string to one process-wide list. The quit handler
 * also reads a global flag and may ask the input manager to cancel. Neither the list nor the flag
 * is reset here, so tests that share a process must clear them.
 */
#include "Runtime/Testing/Player/PlayerEventListener.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"

namespace playertests
{
bool g_CancelQuit = false;

std::vector<std::string>& PlayerEvents()
{
    static std::vector<std::string> events;
    return events;
}

static void OnPause(Object*, int32_t, MessageData& data)
{
    PlayerEvents().push_back(data.boolValue ? "OnApplicationPause true" : "OnApplicationPause false");
}

static void OnFocus(Object*, int32_t, MessageData& data)
{
    PlayerEvents().push_back(data.boolValue ? "OnApplicationFocus true" : "OnApplicationFocus false");
}

static void OnQuit(Object*, int32_t, MessageData&)
{
    PlayerEvents().push_back("OnApplicationQuit");
    // The event is recorded before this check, so a cancelled quit still appears in the list.
    // Without an input manager the flag has no effect.
    if (g_CancelQuit && GetInputManager() != nullptr)
        GetInputManager()->CancelQuit();
}

static void InitializePlayerEventListener()
{
    MessageHandler& handler = GetMessageHandler();
    // The bool parameter type goes with the handlers that read data.boolValue; the quit handler
    // reads no data and registers null.
    handler.RegisterMessageCallback(PlayerEventListener::GetTypeStatic(), kOnApplicationPause, &OnPause, GetBoolMessageParameterType());
    handler.RegisterMessageCallback(PlayerEventListener::GetTypeStatic(), kOnApplicationFocus, &OnFocus, GetBoolMessageParameterType());
    handler.RegisterMessageCallback(PlayerEventListener::GetTypeStatic(), kOnApplicationQuit, &OnQuit, nullptr);
}

IMPLEMENT_OBJECT_CLASS(PlayerEventListener, {.persistentTypeID = kFirstTestPersistentTypeID + 2901, .callbacks = {.initialize = InitializePlayerEventListener}})
}

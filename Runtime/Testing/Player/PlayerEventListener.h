#pragma once
// A component that records the application messages the player broadcasts, and can cancel a quit
// from "OnApplicationQuit" as a script would.
#include <string>
#include <vector>
#include "Runtime/Objects/Component.h"

namespace playertests
{
class PlayerEventListener : public Component
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(PlayerEventListener, Component)
public:
    PlayerEventListener(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
};

// "OnApplicationPause true", "OnApplicationFocus false", "OnApplicationQuit", in arrival order.
std::vector<std::string>& PlayerEvents();
// While set, every listener clears both quit flags when told of a quit.
extern bool g_CancelQuit;
}

// The screen bridge's registration: no script calls; after engine initialisation the bridge is
// made when the command line names a screen, with its frame slot and its close at quit; at
// clean-up it is closed and destroyed.
#include <cstdint>
#include <cstdlib>
#include "Modules/ClusterScreenBridge/NScreenBridge.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/Core/Modules/EngineModules.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/ObjectDefines.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"

namespace
{
NScreenBridge* s_Bridge = nullptr;
InstanceID s_BridgeID = kInstanceIDNone;
const uint32_t kBridgeHideFlags = 61;

// A decimal number; an empty value or text that is no number gives 0, and values beyond 32 bits
// are held at the 32-bit bounds.
int32_t ScreenIdFromText(const core::string& text)
{
    const char* p = text.c_str();
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (value <= int64_t(INT32_MAX) + 1)
            value = value * 10 + (*p - '0');
    value = negative ? -value : value;
    return int32_t(value < INT32_MIN ? INT32_MIN : (value > INT32_MAX ? INT32_MAX : value));
}

void NScreenBridgePlayerLoopUpdate()
{
    if (s_Bridge != nullptr)
        s_Bridge->UpdateIfActive();
}

void NScreenBridgeOnQuit()
{
    if (s_Bridge != nullptr)
        s_Bridge->Close();
}

void RegisterNoScriptCalls() {}
}

NScreenBridge* GetNScreenBridge() { return s_Bridge; }

void NScreenBridgeOnEngineInitialized()
{
    if (!HasCommandLineOption(core::string("nscreenid")) || s_Bridge != nullptr)
        return;
    const int32_t screenId = ScreenIdFromText(GetCommandLineOptionValue(core::string("nscreenid")));
    s_Bridge = NewObject<NScreenBridge>(kMemBaseObject);
    s_BridgeID = s_Bridge->GetInstanceID();
    s_Bridge->Reset();
    s_Bridge->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    s_Bridge->SetHideFlags(kBridgeHideFlags);
    s_Bridge->Initialize(screenId);
    (void)INSTALL_PLAYER_LOOP_SLOT(kNScreenBridgeLoopSlot, &NScreenBridgePlayerLoopUpdate, "ClusterScreenBridge");
    (void)GetGlobalCallbacks().willQuit.RegisterOnce(&NScreenBridgeOnQuit);
}

void NScreenBridgeOnEngineCleanup()
{
    if (s_Bridge == nullptr)
        return;
    if (GetPlayerLoopCallbacks().slots[kNScreenBridgeLoopSlot] == &NScreenBridgePlayerLoopUpdate)
        ClearPlayerLoopSlot(kNScreenBridgeLoopSlot);
    GetGlobalCallbacks().willQuit.Unregister(&NScreenBridgeOnQuit);
    // The engine's clean-up may have destroyed every object already (the bridge's destructor
    // closes its block); only a bridge still mapped under its id is destroyed here.
    if (IdMapExists() && FindObjectInIdMap(s_BridgeID) == s_Bridge)
    {
        s_Bridge->Close();
        DestroySingleObject(s_Bridge);
    }
    s_Bridge = nullptr;
    s_BridgeID = kInstanceIDNone;
}

DEFINE_ENGINE_MODULE(ClusterScreenBridge, &RegisterNoScriptCalls, &NScreenBridgeOnEngineInitialized, &NScreenBridgeOnEngineCleanup)

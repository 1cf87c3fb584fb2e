#pragma once
// The script class PlayerPrefs, and the callbacks run around deleting every preference.
#include "Runtime/Core/Callbacks/CallbackArray.h"

struct InternalCallEntry;

// Called with false before every preference is deleted and with true after. Made on first use
// when the runtime initialisers have not made it yet, so any user may register at any time.
CallbackArray<bool>& GetPlayerPrefsDeleteAllCallbacks();

void RegisterPlayerPrefsBindings();
const InternalCallEntry* GetPlayerPrefsBindingBlock();

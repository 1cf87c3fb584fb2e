// PlayerPrefs for scripts: typed values by key in the per-user store, written to the prefs file
// on Save and after DeleteAll.
#include "Platform/Linux/PlayerPrefsBindings.h"
#include "Platform/Linux/PlayerPrefs.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Bindings/ScriptingStringArgument.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
// A fixed array that needs no start-up: it exists before any caller can register.
CallbackArray<bool> s_DeleteAllCallbacks;

core::string KeyText(ScriptingStringPtr key)
{
    ScriptingStringArgumentText text(key);
    return core::string(text.c_str(), text.size());
}

uint8_t PlayerPrefs_TrySetInt(ScriptingStringPtr key, int32_t value) { return PlayerPrefs::SetInt(KeyText(key), value) ? 1 : 0; }
uint8_t PlayerPrefs_TrySetFloat(ScriptingStringPtr key, float value) { return PlayerPrefs::SetFloat(KeyText(key), value) ? 1 : 0; }
uint8_t PlayerPrefs_TrySetSetString(ScriptingStringPtr key, ScriptingStringPtr value)
{
    return PlayerPrefs::SetString(KeyText(key), KeyText(value)) ? 1 : 0;
}
int32_t PlayerPrefs_GetInt(ScriptingStringPtr key, int32_t defaultValue) { return PlayerPrefs::GetInt(KeyText(key), defaultValue); }
float PlayerPrefs_GetFloat(ScriptingStringPtr key, float defaultValue) { return PlayerPrefs::GetFloat(KeyText(key), defaultValue); }
ScriptingStringPtr PlayerPrefs_GetString(ScriptingStringPtr key, ScriptingStringPtr defaultValue)
{
    return CreateScriptingStringFromEngineString(PlayerPrefs::GetString(KeyText(key), KeyText(defaultValue)));
}
uint8_t PlayerPrefs_HasKey(ScriptingStringPtr key) { return PlayerPrefs::HasKey(KeyText(key)) ? 1 : 0; }
void PlayerPrefs_DeleteKey(ScriptingStringPtr key) { PlayerPrefs::DeleteKey(KeyText(key)); }

// Deleting leaves the store changed, so the final sync writes the emptied file.
void PlayerPrefs_DeleteAll()
{
    CallbackArray<bool>& callbacks = GetPlayerPrefsDeleteAllCallbacks();
    callbacks.Invoke(false);
    PlayerPrefs::DeleteAll();
    callbacks.Invoke(true);
    PlayerPrefs::Sync();
}

void PlayerPrefs_Save() { PlayerPrefs::Sync(); }

#define CALL(name) { "TovanEngine.PlayerPrefs::" #name, reinterpret_cast<const void*>(PlayerPrefs_##name) }
const InternalCallEntry kPlayerPrefsCalls[] = {
    CALL(TrySetInt),
    CALL(TrySetFloat),
    CALL(TrySetSetString),
    CALL(GetInt),
    CALL(GetFloat),
    CALL(GetString),
    CALL(HasKey),
    CALL(DeleteKey),
    CALL(DeleteAll),
    CALL(Save),
    { nullptr, nullptr },
};
#undef CALL
}

CallbackArray<bool>& GetPlayerPrefsDeleteAllCallbacks()
{
    return s_DeleteAllCallbacks;
}

void RegisterPlayerPrefsBindings()
{
    RegisterInternalCallBlock(kPlayerPrefsCalls);
}

const InternalCallEntry* GetPlayerPrefsBindingBlock() { return kPlayerPrefsCalls; }

// The script calls of RemoteSettings and AnalyticsSessionInfo. RemoteSettings reads the analytics
// service's store (every read copies its value out under the store's mutex); without the service
// the calls answer their defaults.
#include "Modules/TovanAnalytics/Session/AnalyticsSessionService.h"
#include "Modules/TovanAnalytics/Session/ConnectModuleScriptingClasses.h"
#include "Modules/TovanAnalytics/Session/ConnectSettingsBindings.h"
#include "Modules/TovanConnect/PlayerSessionTracker.h"
#include "Runtime/Mono/Bindings/ScriptingStringArgument.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"

namespace
{
// Copies the managed string into engine memory by its length, so the result outlives the temporary
// text that goes away on return.
core::string KeyText(ScriptingStringPtr key)
{
    ScriptingStringArgumentText text(key);
    return core::string(text.c_str(), text.size(), kMemString);
}

// Looks the service up on each call instead of caching the store, because the store is a member of
// the service and goes away with it.
RemoteSettingsStore* Store()
{
    AnalyticsSessionService* service = GetAnalyticsSessionService();
    return service != nullptr ? &service->GetRemoteSettings() : nullptr;
}

// Goes to the service and not to the store: the store only holds values, while the service's
// session requests the configuration. Without a service the call does nothing.
void RemoteSettings_ForceUpdate()
{
    if (AnalyticsSessionService* service = GetAnalyticsSessionService())
        service->ForceConfigUpdate();
}

// The key is converted only when there is a store to ask; otherwise the script gets its own
// default back unchanged.
int32_t RemoteSettings_GetInt(ScriptingStringPtr key, int32_t defaultValue)
{
    RemoteSettingsStore* store = Store();
    return store != nullptr ? store->GetInt(KeyText(key), defaultValue) : defaultValue;
}

float RemoteSettings_GetFloat(ScriptingStringPtr key, float defaultValue)
{
    RemoteSettingsStore* store = Store();
    return store != nullptr ? store->GetFloat(KeyText(key), defaultValue) : defaultValue;
}

ScriptingStringPtr RemoteSettings_GetString(ScriptingStringPtr key, ScriptingStringPtr defaultValue)
{
    // The default is converted up front because both paths need it as engine text: the store takes
    // it as its fallback, and without a store it is the answer. The script therefore receives a
    // newly created string even when the default is returned.
    const core::string fallback = KeyText(defaultValue);
    RemoteSettingsStore* store = Store();
    const core::string value = store != nullptr ? store->GetString(KeyText(key), fallback) : fallback;
    return CreateScriptingStringWithLength(value.c_str(), int32_t(value.size()));
}

bool RemoteSettings_GetBool(ScriptingStringPtr key, bool defaultValue)
{
    RemoteSettingsStore* store = Store();
    return store != nullptr ? store->GetBool(KeyText(key), defaultValue) : defaultValue;
}

// Without a store this is false, the same answer as for a key that is not there.
bool RemoteSettings_HasKey(ScriptingStringPtr key)
{
    RemoteSettingsStore* store = Store();
    return store != nullptr && store->HasKey(KeyText(key));
}

// A count taken here and a later GetKeys are separate reads, so the two can differ if the remote
// settings change in between.
int32_t RemoteSettings_GetCount()
{
    RemoteSettingsStore* store = Store();
    return store != nullptr ? store->GetCount() : 0;
}

ScriptingArrayPtr RemoteSettings_GetKeys()
{
    // The keys are copied under the store's mutex first; the managed array is made after.
    dynamic_array<core::string> keys(kMemString);
    if (RemoteSettingsStore* store = Store())
        store->GetKeys(keys);
    // The elements are references to strings, hence the pointer-sized element. With no store or no
    // keys the script gets an array of length 0, not null.
    ScriptingArrayPtr array = CreateScriptingArray(GetCommonScriptingClasses().Class(kCommonString), int32_t(sizeof(void*)), int32_t(keys.size()));
    for (size_t i = 0; i < keys.size(); ++i)
        SetScriptingArrayObjectElement(array, int32_t(i), reinterpret_cast<ScriptingObjectPtr>(
            CreateScriptingStringWithLength(keys[i].c_str(), int32_t(keys[i].size()))));
    return array;
}

// The session getters ask the player session tracker and not the analytics service, so they answer
// even when the service does not exist. Without a tracker the state is 0.
int32_t AnalyticsSessionInfo_Get_sessionState()
{
    PlayerSessionTracker* tracker = GetPlayerSessionTracker();
    return tracker != nullptr ? int32_t(tracker->GetState()) : 0;
}

int64_t AnalyticsSessionInfo_Get_sessionId()
{
    PlayerSessionTracker* tracker = GetPlayerSessionTracker();
    // The unsigned id is passed on as a signed 64-bit value with the same bits, so an id of 2^63
    // or more appears negative to scripts.
    return tracker != nullptr ? int64_t(tracker->GetSessionId()) : 0;
}

int64_t AnalyticsSessionInfo_Get_sessionElapsedTime()
{
    PlayerSessionTracker* tracker = GetPlayerSessionTracker();
    return tracker != nullptr ? int64_t(tracker->GetElapsedTime()) : 0;
}

ScriptingStringPtr AnalyticsSessionInfo_Get_userId()
{
    PlayerSessionTracker* tracker = GetPlayerSessionTracker();
    // The local copy keeps the text alive until the managed string is made; without a tracker it
    // is empty, so scripts get an empty string.
    const core::string id = tracker != nullptr ? tracker->GetCloudUserId() : core::string(kMemString);
    return CreateScriptingStringWithLength(id.c_str(), int32_t(id.size()));
}

// The cast to a plain pointer drops the function's type, so the compiler cannot check it against
// the script declaration. Whoever changes a parameter or return type here must change the managed
// side as well.
template<class Function>
void Register(const char* name, Function function)
{
    RegisterInternalCall(name, reinterpret_cast<const void*>(function));
}
} // namespace

// Each name must match the script class and method exactly, with namespace and "::"; property
// getters carry the "get_" prefix. The two calls in the middle add the bindings of the connect and
// ads settings.
void RegisterConnectModuleInternalCalls()
{
    Register("TovanEngine.RemoteSettings::ForceUpdate", &RemoteSettings_ForceUpdate);
    Register("TovanEngine.RemoteSettings::GetInt", &RemoteSettings_GetInt);
    Register("TovanEngine.RemoteSettings::GetFloat", &RemoteSettings_GetFloat);
    Register("TovanEngine.RemoteSettings::GetString", &RemoteSettings_GetString);
    Register("TovanEngine.RemoteSettings::GetBool", &RemoteSettings_GetBool);
    Register("TovanEngine.RemoteSettings::HasKey", &RemoteSettings_HasKey);
    Register("TovanEngine.RemoteSettings::GetCount", &RemoteSettings_GetCount);
    Register("TovanEngine.RemoteSettings::GetKeys", &RemoteSettings_GetKeys);
    RegisterConnectSettingsInternalCalls();
    RegisterAdsSettingsInternalCalls();
    Register("TovanEngine.Analytics.AnalyticsSessionInfo::get_sessionState", &AnalyticsSessionInfo_Get_sessionState);
    Register("TovanEngine.Analytics.AnalyticsSessionInfo::get_sessionId", &AnalyticsSessionInfo_Get_sessionId);
    Register("TovanEngine.Analytics.AnalyticsSessionInfo::get_sessionElapsedTime", &AnalyticsSessionInfo_Get_sessionElapsedTime);
    Register("TovanEngine.Analytics.AnalyticsSessionInfo::get_userId", &AnalyticsSessionInfo_Get_userId);
}

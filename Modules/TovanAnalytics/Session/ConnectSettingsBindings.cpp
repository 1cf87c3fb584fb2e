// The script calls of TovanConnectSettings and TovanAdsSettings: each reads or writes one field of
// the game's connect settings. A game without them answers false, 0 or empty and ignores writes.
#include "Modules/TovanAnalytics/Session/ConnectSettingsBindings.h"
#include "Modules/TovanConnect/TovanConnectSettings.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Bindings/ScriptingStringArgument.h"
#include "Runtime/Mono/ScriptingObjects.h"

using Tovan::GetTovanConnectSettings;
using Tovan::TovanAdsSettings;
using Tovan::TovanConnectSettings;

namespace
{
core::string StringOfScript(ScriptingStringPtr string)
{
    ScriptingStringArgumentText text(string);
    return core::string(text.c_str(), text.size(), kMemString);
}

ScriptingStringPtr Managed(const core::string& text) { return CreateScriptingStringWithLength(text.c_str(), int32_t(text.size())); }

TovanAdsSettings* Ads()
{
    TovanConnectSettings* settings = GetTovanConnectSettings();
    return settings != nullptr ? &settings->GetAds() : nullptr;
}

bool Connect_get_enabled()
{
    TovanConnectSettings* settings = GetTovanConnectSettings();
    return settings != nullptr && settings->GetEnabled();
}
void Connect_set_enabled(bool value)
{
    if (TovanConnectSettings* settings = GetTovanConnectSettings())
        settings->SetEnabled(value);
}
bool Connect_get_testMode()
{
    TovanConnectSettings* settings = GetTovanConnectSettings();
    return settings != nullptr && settings->GetTestMode();
}
void Connect_set_testMode(bool value)
{
    if (TovanConnectSettings* settings = GetTovanConnectSettings())
        settings->SetTestMode(value);
}
ScriptingStringPtr Connect_get_testEventUrl()
{
    TovanConnectSettings* settings = GetTovanConnectSettings();
    return Managed(settings != nullptr ? settings->GetTestEventUrl() : core::string(kMemString));
}
void Connect_set_testEventUrl(ScriptingStringPtr url)
{
    if (TovanConnectSettings* settings = GetTovanConnectSettings())
        settings->SetTestEventUrl(StringOfScript(url));
}
ScriptingStringPtr Connect_get_testConfigUrl()
{
    TovanConnectSettings* settings = GetTovanConnectSettings();
    return Managed(settings != nullptr ? settings->GetTestConfigUrl() : core::string(kMemString));
}
void Connect_set_testConfigUrl(ScriptingStringPtr url)
{
    if (TovanConnectSettings* settings = GetTovanConnectSettings())
        settings->SetTestConfigUrl(StringOfScript(url));
}
int32_t Connect_get_testInitMode()
{
    TovanConnectSettings* settings = GetTovanConnectSettings();
    return settings != nullptr ? settings->GetTestInitMode() : 0;
}
void Connect_set_testInitMode(int32_t mode)
{
    if (TovanConnectSettings* settings = GetTovanConnectSettings())
        settings->SetTestInitMode(mode);
}

bool Ads_get_enabled()
{
    TovanAdsSettings* ads = Ads();
    return ads != nullptr && ads->GetEnabled();
}
void Ads_set_enabled(bool value)
{
    if (TovanAdsSettings* ads = Ads())
        ads->SetEnabled(value);
}
// One setting serves every platform.
bool Ads_IsPlatformEnabled(int32_t) { return true; }
void Ads_SetPlatformEnabled(int32_t, bool) {}
bool Ads_get_initializeOnStartup()
{
    TovanAdsSettings* ads = Ads();
    return ads != nullptr && ads->m_InitializeOnStartup;
}
void Ads_set_initializeOnStartup(bool value)
{
    if (TovanAdsSettings* ads = Ads())
        ads->SetInitializeOnStartup(value);
}
bool Ads_get_testMode()
{
    TovanAdsSettings* ads = Ads();
    return ads != nullptr && ads->m_TestMode;
}
void Ads_set_testMode(bool value)
{
    if (TovanAdsSettings* ads = Ads())
        ads->SetTestMode(value);
}
ScriptingStringPtr Ads_GetGameId(int32_t platform)
{
    TovanAdsSettings* ads = Ads();
    return Managed(ads != nullptr ? ads->GetGameId(platform) : core::string(kMemString));
}
void Ads_SetGameId(int32_t platform, ScriptingStringPtr gameId)
{
    if (TovanAdsSettings* ads = Ads())
        ads->SetGameId(platform, StringOfScript(gameId));
}

#define CONNECT_CALL(name, function) {"TovanEngine.Connect.TovanConnectSettings::" name, reinterpret_cast<const void*>(&function)}
const InternalCallEntry kConnectSettingsCalls[] = {
    CONNECT_CALL("get_enabled", Connect_get_enabled),
    CONNECT_CALL("set_enabled", Connect_set_enabled),
    CONNECT_CALL("get_testMode", Connect_get_testMode),
    CONNECT_CALL("set_testMode", Connect_set_testMode),
    CONNECT_CALL("get_testEventUrl", Connect_get_testEventUrl),
    CONNECT_CALL("set_testEventUrl", Connect_set_testEventUrl),
    CONNECT_CALL("get_testConfigUrl", Connect_get_testConfigUrl),
    CONNECT_CALL("set_testConfigUrl", Connect_set_testConfigUrl),
    CONNECT_CALL("get_testInitMode", Connect_get_testInitMode),
    CONNECT_CALL("set_testInitMode", Connect_set_testInitMode),
    {nullptr, nullptr},
};
#undef CONNECT_CALL

#define ADS_CALL(name, function) {"TovanEngine.Advertisements.TovanAdsSettings::" name, reinterpret_cast<const void*>(&function)}
const InternalCallEntry kAdsSettingsCalls[] = {
    ADS_CALL("get_enabled", Ads_get_enabled),
    ADS_CALL("set_enabled", Ads_set_enabled),
    ADS_CALL("IsPlatformEnabled", Ads_IsPlatformEnabled),
    ADS_CALL("SetPlatformEnabled", Ads_SetPlatformEnabled),
    ADS_CALL("get_initializeOnStartup", Ads_get_initializeOnStartup),
    ADS_CALL("set_initializeOnStartup", Ads_set_initializeOnStartup),
    ADS_CALL("get_testMode", Ads_get_testMode),
    ADS_CALL("set_testMode", Ads_set_testMode),
    ADS_CALL("GetGameId", Ads_GetGameId),
    ADS_CALL("SetGameId", Ads_SetGameId),
    {nullptr, nullptr},
};
#undef ADS_CALL
} // namespace

void RegisterConnectSettingsInternalCalls() { RegisterInternalCallBlock(kConnectSettingsCalls); }
void RegisterAdsSettingsInternalCalls() { RegisterInternalCallBlock(kAdsSettingsCalls); }

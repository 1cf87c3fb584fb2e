#include "Modules/TovanConnect/ConnectServiceSettings.h"
#include "Modules/TovanConnect/TovanConnectSettings.h"

namespace Tovan
{
void TovanPurchasingSettings::Reset()
{
    m_Enabled = false;
    m_TestMode = false;
}

void TovanAnalyticsSettings::Reset()
{
    m_Enabled = false;
    m_InitializeOnStartup = true;
    m_TestMode = false;
}

void TovanAdsSettings::Reset()
{
    m_Enabled = false;
    m_InitializeOnStartup = true;
    m_TestMode = false;
    m_GameId.clear();
}

void TovanAdsSettings::SetGameId(int32_t platform, const core::string& gameId)
{
    if (&gameId != &m_GameId)
        m_GameId = gameId;
}

CrashReportingSettings& GetCrashReportingSettings()
{
    return GetTovanConnectSettings()->GetCrashReporting();
}

TovanAnalyticsSettings& GetTovanAnalyticsSettings()
{
    return GetTovanConnectSettings()->GetAnalytics();
}

TovanAdsSettings& GetTovanAdsSettings()
{
    return GetTovanConnectSettings()->GetAds();
}

PerformanceReportingSettings& GetPerformanceReportingSettings()
{
    return GetTovanConnectSettings()->GetPerformanceReporting();
}
} // namespace Tovan

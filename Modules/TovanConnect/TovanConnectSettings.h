#pragma once
// The global settings of the engine's cloud services in a built game: the master switch, the test
// switches and test addresses, and one settings record per service. Read from the global settings
// file; only the script bindings' setters change it while the game runs. Main thread only.
#include "Modules/TovanConnect/ConnectServiceSettings.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Objects/GameManager.h"

namespace Tovan
{
class TovanConnectSettings : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(TovanConnectSettings, GlobalGameManager)
public:
    TovanConnectSettings(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TovanConnectSettings() override;

    // The switches go back to off; the test addresses are project data and stay.
    void Reset() override;

    bool GetEnabled() const { return m_Enabled; }
    bool GetTestMode() const { return m_TestMode; }
    const core::string& GetTestEventUrl() const { return m_TestEventUrl; }
    const core::string& GetTestConfigUrl() const { return m_TestConfigUrl; }
    int32_t GetTestInitMode() const { return m_TestInitMode; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    void SetTestMode(bool testMode) { m_TestMode = testMode; }
    void SetTestEventUrl(const core::string& url) { m_TestEventUrl = url; }
    void SetTestConfigUrl(const core::string& url) { m_TestConfigUrl = url; }
    void SetTestInitMode(int32_t mode) { m_TestInitMode = mode; }

    CrashReportingSettings& GetCrashReporting() { return m_CrashReportingSettings; }
    TovanPurchasingSettings& GetPurchasing() { return m_TovanPurchasingSettings; }
    TovanAnalyticsSettings& GetAnalytics() { return m_TovanAnalyticsSettings; }
    TovanAdsSettings& GetAds() { return m_TovanAdsSettings; }
    PerformanceReportingSettings& GetPerformanceReporting() { return m_PerformanceReportingSettings; }
    const dynamic_array<ConnectServiceSettings*>& GetSections() const { return m_Sections; }

private:
    void AddSection(ConnectServiceSettings& section);

    CrashReportingSettings m_CrashReportingSettings;
    TovanPurchasingSettings m_TovanPurchasingSettings;
    TovanAnalyticsSettings m_TovanAnalyticsSettings;
    TovanAdsSettings m_TovanAdsSettings;
    PerformanceReportingSettings m_PerformanceReportingSettings;
    dynamic_array<ConnectServiceSettings*> m_Sections{kMemDefault};
    bool m_Enabled = false;
    bool m_TestMode = false;
    core::string m_TestEventUrl{kMemString};
    core::string m_TestConfigUrl{kMemString};
    int32_t m_TestInitMode = 0;
};

// The manager in the connect settings slot, or null when the game carries none.
TovanConnectSettings* GetTovanConnectSettings();
// The same slot untyped, for callers that only test whether the settings are present.
Object* GetTovanConnectSettingsObject();
} // namespace Tovan

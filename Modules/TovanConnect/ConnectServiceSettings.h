#pragma once
// The settings record of each connected service (crash reporting, purchasing, analytics, ads,
// performance reporting). The connect settings manager embeds one of each, links itself as their
// owner and resets and stores them together; the records are plain classes, not engine objects.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Utilities/SerializeDeclarations.h"

namespace Tovan
{
class TovanConnectSettings;

class ConnectServiceSettings
{
public:
    ConnectServiceSettings() = default;
    ConnectServiceSettings(const ConnectServiceSettings&) = delete;
    ConnectServiceSettings& operator=(const ConnectServiceSettings&) = delete;
    virtual ~ConnectServiceSettings() = default;

    virtual void SetOwner(TovanConnectSettings* owner) { m_Owner = owner; }
    virtual void Reset() {}
    // Called once by the owner as it is destroyed; no record needs it yet.
    virtual void OnOwnerDestroyed() {}

    TovanConnectSettings* GetOwner() const { return m_Owner; }
    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }

    bool m_Enabled = false;

private:
    TovanConnectSettings* m_Owner = nullptr;
};

class CrashReportingSettings : public ConnectServiceSettings
{
    DECLARE_SERIALIZE_NO_PPTR(CrashReportingSettings)
public:
    // The addresses are project data: a reset keeps them.
    void Reset() override { m_Enabled = false; }

    core::string m_EventUrl{kMemString};
    core::string m_NativeEventUrl{kMemString};
};

class TovanPurchasingSettings : public ConnectServiceSettings
{
    DECLARE_SERIALIZE_NO_PPTR(TovanPurchasingSettings)
public:
    void Reset() override;

    bool m_TestMode = false;
};

class TovanAnalyticsSettings : public ConnectServiceSettings
{
    DECLARE_SERIALIZE_NO_PPTR(TovanAnalyticsSettings)
public:
    // The test addresses are project data: a reset keeps them.
    void Reset() override;

    bool m_InitializeOnStartup = true;
    bool m_TestMode = false;
    core::string m_TestEventUrl{kMemString};
    core::string m_TestConfigUrl{kMemString};
};

class TovanAdsSettings : public ConnectServiceSettings
{
    DECLARE_SERIALIZE_NO_PPTR(TovanAdsSettings)
public:
    void Reset() override;

    // One game id serves every platform: the platform selects nothing.
    const core::string& GetGameId(int32_t platform) const { return m_GameId; }
    void SetGameId(int32_t platform, const core::string& gameId);
    void SetInitializeOnStartup(bool value) { m_InitializeOnStartup = value; }
    void SetTestMode(bool value) { m_TestMode = value; }

    bool m_InitializeOnStartup = true;
    bool m_TestMode = false;
    core::string m_GameId{kMemString};
};

class PerformanceReportingSettings : public ConnectServiceSettings
{
    DECLARE_SERIALIZE_NO_PPTR(PerformanceReportingSettings)
public:
    void Reset() override { m_Enabled = false; }
};

// The records inside the current connect settings; valid only while that manager exists, which
// the callers check first (GetTovanConnectSettings() != nullptr).
CrashReportingSettings& GetCrashReportingSettings();
TovanAnalyticsSettings& GetTovanAnalyticsSettings();
TovanAdsSettings& GetTovanAdsSettings();
PerformanceReportingSettings& GetPerformanceReportingSettings();

template<class TransferFunction>
void CrashReportingSettings::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_EventUrl);
    TRANSFER(m_NativeEventUrl);
    TRANSFER(m_Enabled);
    transfer.Align();
}

template<class TransferFunction>
void TovanPurchasingSettings::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Enabled);
    TRANSFER(m_TestMode);
    transfer.Align();
}

template<class TransferFunction>
void TovanAnalyticsSettings::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Enabled);
    TRANSFER(m_InitializeOnStartup);
    TRANSFER(m_TestMode);
    transfer.Align();
    TRANSFER(m_TestEventUrl);
    TRANSFER(m_TestConfigUrl);
    transfer.Align();
}

template<class TransferFunction>
void TovanAdsSettings::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Enabled);
    TRANSFER(m_InitializeOnStartup);
    TRANSFER(m_TestMode);
    transfer.Align();
    TRANSFER(m_GameId);
}

template<class TransferFunction>
void PerformanceReportingSettings::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Enabled);
    transfer.Align();
}
} // namespace Tovan

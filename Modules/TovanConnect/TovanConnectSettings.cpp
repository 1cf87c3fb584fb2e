/*
 * Builds, resets and stores the connect settings. The constructor lists the five service records
 * in m_Sections and makes this object their owner; Reset and the destructor then reach them
 * through that list. Transfer names each record itself, so a new service needs a line in both
 * places.
 */
#include "Modules/TovanConnect/TovanConnectSettings.h"
#include "Runtime/Transfer/Transfer.h"

namespace Tovan
{
IMPLEMENT_OBJECT_CLASS(TovanConnectSettings, {.persistentTypeID = 310})

TovanConnectSettings* GetTovanConnectSettings()
{
    // The cast isn't checked, so the slot may hold no other class. Null stays null.
    return static_cast<TovanConnectSettings*>(GetManagerFromContext(kTovanConnectSettingsSlot));
}

Object* GetTovanConnectSettingsObject()
{
    return GetManagerFromContext(kTovanConnectSettingsSlot);
}

TovanConnectSettings::TovanConnectSettings(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
    AddSection(m_CrashReportingSettings);
    AddSection(m_TovanPurchasingSettings);
    AddSection(m_TovanAnalyticsSettings);
    AddSection(m_TovanAdsSettings);
    AddSection(m_PerformanceReportingSettings);
}

TovanConnectSettings::~TovanConnectSettings()
{
    // The records are members, so they are still alive while this body runs.
    for (ConnectServiceSettings* section : m_Sections)
        section->OnOwnerDestroyed();
}

void TovanConnectSettings::AddSection(ConnectServiceSettings& section)
{
    // Keeps a pointer into this object, so the record has to live as long as the list.
    m_Sections.push_back(&section);
    section.SetOwner(this);
}

void TovanConnectSettings::Reset()
{
    Super::Reset();
    m_Enabled = false;
    m_TestMode = false;
    m_TestInitMode = 0;
    for (ConnectServiceSettings* section : m_Sections)
        section->Reset();
}

template<class TransferFunction>
void TovanConnectSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Enabled);
    TRANSFER(m_TestMode);
    // Two one-byte switches precede this, so two bytes of padding follow before the string's
    // length.
    transfer.Align();
    TRANSFER(m_TestEventUrl);
    TRANSFER(m_TestConfigUrl);
    TRANSFER(m_TestInitMode);
    transfer.Align();
    transfer.Transfer(m_CrashReportingSettings, "CrashReportingSettings");
    transfer.Transfer(m_TovanPurchasingSettings, "TovanPurchasingSettings");
    transfer.Transfer(m_TovanAnalyticsSettings, "TovanAnalyticsSettings");
    transfer.Transfer(m_TovanAdsSettings, "TovanAdsSettings");
    transfer.Transfer(m_PerformanceReportingSettings, "PerformanceReportingSettings");
}
IMPLEMENT_TRANSFERS(TovanConnectSettings)
} // namespace Tovan

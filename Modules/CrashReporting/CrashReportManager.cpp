/*
 * Turns player session changes into the life of one CrashReporter. The constructor hooks a static
 * callback into the global session notifications; the callback looks the manager up in its context
 * slot and makes, flushes or drops the reporter held in m_Reporter. CreateReporter goes ahead only
 * when the player and connect settings permit it, and DestroyReporter serves both a session stop
 * and the manager's own destruction.
 */
#include "Modules/CrashReporting/CrashReportManager.h"
#include "Modules/CrashReporting/CrashReporter.h"
#include "Modules/TovanConnect/ConfigValue.h"
#include "Modules/TovanConnect/TovanConnectSettings.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Settings/PlayerSettings.h"

IMPLEMENT_OBJECT_CLASS(CrashReportManager, {.persistentTypeID = 304})

CrashReportManager* GetCrashReportManager()
{
    return static_cast<CrashReportManager*>(GetManagerFromContext(kCrashReportManagerSlot));
}

CrashReportManager::CrashReportManager(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    m_Registered = callbacks.didChangePlayerSession.Register(&CrashReportManager::OnSessionStateChanged);
    // The log observer stays for the manager's life: the log walks its observers on every thread,
    // so the array changes only here, while no reporter exists; reporters come and go behind it.
    (void)callbacks.logMessageObservers.RegisterOnce(&CrashReporter::OnLogMessage);
}

CrashReportManager::~CrashReportManager()
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    // m_Registered holds what Register answered, so a registration that failed is not taken back
    // here.
    if (m_Registered)
        callbacks.didChangePlayerSession.Unregister(&CrashReportManager::OnSessionStateChanged);
    m_Registered = false;
    DestroyReporter();
    callbacks.logMessageObservers.Unregister(&CrashReporter::OnLogMessage);
}

void CrashReportManager::OnSessionStateChanged(int32_t state, uint64_t sessionId, uint64_t)
{
    // The callback carries no user data, so the manager is found through its slot; session changes
    // that come while the slot is empty are ignored.
    CrashReportManager* manager = GetCrashReportManager();
    if (manager == nullptr)
        return;
    switch (state)
    {
        case 0: manager->DestroyReporter(); break;
        case 1: manager->CreateReporter(sessionId); break;
        case 2:
            if (manager->m_Reporter != nullptr)
                (void)manager->m_Reporter->Flush();
            break;
        default: break;
    }
}

void CrashReportManager::CreateReporter(uint64_t sessionId)
{
    // A reporter that stopped itself at its limits still fills m_Reporter, so state 1 makes no new
    // one until state 0 has dropped it.
    if (m_Reporter != nullptr)
        return;
    const PlayerSettings* player = GetPlayerSettingsPtr();
    const core::string projectId = player != nullptr ? player->cloudProjectId : core::string(kMemString);
    Tovan::TovanConnectSettings* settings = Tovan::GetTovanConnectSettings();
    if (projectId.empty() || settings == nullptr || !settings->GetCrashReporting().GetEnabled())
        return;
    const core::string& address = settings->GetCrashReporting().m_EventUrl;
    // The id becomes the last part of the report address, so "p/../x" is refused before it can
    // change the path.
    if (!IsAcceptedCloudProjectId(projectId))
    {
        ErrorStringFormat("Crash reports are not sent: the cloud project id '%s' may hold only letters, digits and '-'.", projectId.c_str());
        return;
    }
    if (!IsAcceptedEventAddress(address))
    {
        ErrorStringFormat("Crash reports are not sent: the report address '%s' must be https (or http to 127.0.0.1 or ::1).", address.c_str());
        return;
    }
    m_Reporter = TOVAN_NEW(CrashReporter, kMemDefault)(address, projectId, sessionId);
}

void CrashReportManager::DestroyReporter()
{
    if (m_Reporter == nullptr)
        return;
    CrashReporter* reporter = m_Reporter;
    // The field is emptied first, so GetReporter already answers null while Stop runs.
    m_Reporter = nullptr;
    reporter->Stop();
    reporter->Release();
}

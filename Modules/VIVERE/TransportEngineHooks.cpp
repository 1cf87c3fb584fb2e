#include "Modules/VIVERE/TransportEngineHooks.h"

#include "Modules/VIVERE/TransportGlobal.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"

namespace
{
// The method handle lives in a cell made on first use and kept for the process: the domain
// callbacks that refill it stay registered once made, so the cell must outlive every domain.
ScriptingMethodPtr* g_StaticUpdateMethod = nullptr;

ScriptingMethodPtr FindStaticUpdateMethod()
{
    return FindScriptingMethod("TovanEngine.Networking.dll", "TovanEngine.Networking", "NetworkIdentity", "RazavoVozodoRezado");
}

void DomainSetUp() { RefreshStaticUpdateMethod(); }
void DomainCleanedUp() { ForgetStaticUpdateMethod(); }

void EnsureStaticUpdateCell()
{
    if (g_StaticUpdateMethod != nullptr)
        return;
    g_StaticUpdateMethod = TOVAN_NEW(ScriptingMethodPtr, kMemVivere)(FindStaticUpdateMethod());
    RegisterScriptingDomainCallbacks(&DomainSetUp, &DomainCleanedUp);
}
}

void RefreshStaticUpdateMethod()
{
    EnsureStaticUpdateCell();
    *g_StaticUpdateMethod = FindStaticUpdateMethod();
}

void ForgetStaticUpdateMethod()
{
    EnsureStaticUpdateCell();
    *g_StaticUpdateMethod = nullptr;
}

void TransportUpdate()
{
    if (!IsWorldPlayingThisFrame() || NetworkTransport::GetTransportManager() == nullptr)
        return;
    EnsureStaticUpdateCell();
    if (*g_StaticUpdateMethod == nullptr)
    {
        // A game may load its networking assembly late; the next frame calls what is found now.
        *g_StaticUpdateMethod = FindStaticUpdateMethod();
        return;
    }
    ScriptingInvocation invocation(*g_StaticUpdateMethod);
    invocation.logExceptions = true;
    (void)invocation.Invoke();
}

void TransportPauseCallback(bool paused)
{
    if (paused && NetworkTransport::IsStarted())
        LogString("Network layer will still work after application suspends");
}

void InstallTransportUpdateSlot()
{
    (void)INSTALL_PLAYER_LOOP_SLOT(kTransportUpdateSlot, &TransportUpdate, "VIVERE");
}

void ClearTransportUpdateSlot()
{
    ClearPlayerLoopSlot(kTransportUpdateSlot);
}

void InstallGlobalTransportHooks()
{
    // A full array reports the failure itself.
    (void)GetGlobalCallbacks().didChangePause.Register(&TransportPauseCallback);
}

void RemoveGlobalTransportHooks()
{
    GetGlobalCallbacks().didChangePause.Unregister(&TransportPauseCallback);
}

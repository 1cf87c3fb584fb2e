#pragma once
// In a child: the script domain of the engine's assemblies and the connect module's, with the
// given user assemblies after them and the analytics module's script calls registered.
#include "Modules/TovanAnalytics/Handler/AnalyticsScriptBindings.h"
#include "Modules/TovanAnalytics/Session/ConnectModuleScriptingClasses.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"

inline MonoManager* StartConnectScriptDomain(const char* const* userAssemblies, int userCount)
{
    const char* const engineAssemblies[] = {"TovanEngine.dll", "TovanEngine.CoreModule.dll", "TovanEngine.TovanConnectModule.dll"};
    MonoManager* manager = StartTestMonoManagerWithUserAssemblies(engineAssemblies, 3, userAssemblies, userCount);
    if (manager == nullptr)
        return nullptr;
    GetMessageHandler().Initialize(TypeManager::Get(), Object::GetTypeStatic());
    TypeManager::Get()->InitializeAllClasses();
    TypeManager::Get()->PostInitializeAllClasses();
    GetMessageHandler().ResolveCallbacks();
    RegisterConnectModuleInternalCalls();
    RegisterAnalyticsInternalCalls();
    manager->ReloadAssembly();
    return manager;
}

/*
 * Starts a scripting domain whose assembly list is padded so that the test scripts land exactly at
 * kFirstUserAssemblyIndex. TestScriptImage reads that slot without a check, so
 * StartAnimationScriptDomain must have returned true first.
 */
#pragma once
// The scripting domain of the animation script tests: the engine's assemblies, the animation
// module's assembly in a module slot, then the test scripts in the first user slot.
#include <string>
#include <vector>
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"

namespace animationscripts
{
const char kScriptAssembly[] = "AnimationBindingScripts.dll";

inline bool StartAnimationScriptDomain()
{
    std::vector<std::string> names = {"TovanEngine.dll", "TovanEngine.CoreModule.dll", "TovanEngine.TilemapModule.dll", "TovanEngine.AnimationModule.dll"};
    // The position in the list is the slot. The four names above fill slots 0 to 3, so padding
    // starts at 4; a name added there must raise this start too.
    for (int i = 4; i < kFirstUserAssemblyIndex; ++i)
        names.push_back("Absent" + std::to_string(i) + ".dll");
    names.push_back(kScriptAssembly);
    // Collected only once names is complete, because a growing vector can move its strings and
    // leave c_str pointers dangling.
    std::vector<const char*> pointers;
    for (const std::string& name : names)
        pointers.push_back(name.c_str());
    MonoManager* manager = StartTestMonoManager(MonoTestDataFolder(), pointers.data(), int(pointers.size()));
    if (manager == nullptr)
        return false;
    GetMessageHandler().Initialize(TypeManager::Get(), Object::GetTypeStatic());
    TypeManager::Get()->InitializeAllClasses();
    TypeManager::Get()->PostInitializeAllClasses();
    manager->ReloadAssembly();
    // The size test guards the index; an empty slot also counts as failure.
    return manager->GetAssemblyImages().size() > size_t(kFirstUserAssemblyIndex) && manager->GetAssemblyImages()[kFirstUserAssemblyIndex] != nullptr;
}

inline ScriptingImagePtr TestScriptImage()
{
    return GetMonoManager().GetAssemblyImages()[kFirstUserAssemblyIndex];
}
}

#include <gtest/gtest.h>
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Testing/ChildProcess.h"

namespace
{
// The collision messages' parameter record, which the physics module would register.
RTTI s_CollisionRecord = [] {
    RTTI record;
    record.className = "Collision";
    record.isNonObjectType = true;
    return record;
}();

bool SetUpObjectModel()
{
    InitializeObjectModel();
    RegisterMessageParameterTypes();
    TypeManager::Get()->RegisterAllLinkedClasses();
    return TypeManager::Get()->AssignRuntimeTypeIndices();
}

bool LoadEngineAssemblies()
{
    for (const char* assembly : { "TovanEngine.CoreModule.dll", "TovanEngine.dll" })
    {
        std::string path = MonoTestDataPath("Managed/") + assembly;
        if (g_ScriptingRuntime.mono_domain_assembly_open(GetRootScriptingDomain(), path.c_str()) == nullptr)
            return false;
    }
    return true;
}

TEST(ScriptingManager, EngineTypesMapToTheirOwnOrTheirNearestBasesClass)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(SetUpObjectModel());
        CHILD_CHECK(StartTestScriptingRuntime(kScriptingRuntimeVersionLatest));
        CHILD_CHECK(LoadEngineAssemblies());
        SetScriptingCollisionParameterType(&s_CollisionRecord);

        MonoManager* manager = TOVAN_NEW(MonoManager, kMemMono)(kMemMono, kCreateObjectDefault);
        CHILD_CHECK(GetMonoManagerPtr() == manager);
        CHILD_CHECK(FindTypeByName("MonoManager") == MonoManager::GetTypeStatic());
        CHILD_CHECK(MonoManager::GetTypeStatic()->base == GlobalGameManager::GetTypeStatic());
        manager->RebuildClassTables();

        ScriptingClassPtr objectClass = FindEngineScriptingClass("Object");
        ScriptingClassPtr componentClass = FindEngineScriptingClass("Component");
        ScriptingClassPtr behaviourClass = FindEngineScriptingClass("Behaviour");
        CHILD_CHECK(objectClass != nullptr && componentClass != nullptr && behaviourClass != nullptr);
        CHILD_CHECK(manager->GetScriptingClassForType(Behaviour::GetTypeStatic()) == behaviourClass);
        CHILD_CHECK(manager->GetScriptingClassForType(Transform::GetTypeStatic()) == FindEngineScriptingClass("Transform"));
        CHILD_CHECK(manager->GetScriptingClassForType(GameObject::GetTypeStatic()) == FindEngineScriptingClass("GameObject"));
        // A manager has no class of its own, nor has its base.
        CHILD_CHECK(manager->GetScriptingClassForType(DelayedCallManager::GetTypeStatic()) == objectClass);
        CHILD_CHECK(manager->GetTypeForScriptingClass(componentClass) == Component::GetTypeStatic());
        // The runtime build keeps class user data beside the class: the bridge reads it through
        // the runtime's accessor.
        CHILD_CHECK(g_ScriptingRuntime.mono_class_get_userdata_offset() == -1);
        CHILD_CHECK(g_ScriptingRuntime.mono_class_get_userdata(componentClass) == Component::GetTypeStatic());

        // Message parameter classes are paired too, though they are no engine objects.
        CHILD_CHECK(manager->GetTypeForScriptingClass(FindEngineScriptingClass("Collision")) == &s_CollisionRecord);
        CHILD_CHECK(manager->GetTypeForScriptingClass(g_ScriptingRuntime.mono_get_int32_class()) == GetIntMessageParameterType());
        CHILD_CHECK(manager->GetTypeForScriptingClass(g_ScriptingRuntime.mono_get_double_class()) == nullptr);
        const dynamic_array<ScriptingClassTypePair>& pairs = manager->GetClassTypePairs();
        for (size_t i = 1; i < pairs.size(); ++i)
            CHILD_CHECK(pairs[i - 1].klass < pairs[i].klass);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}
}

// The render manager's OnRenderObject pass over script behaviours of the test game: receivers are
// called oldest first, and one that turns itself off inside its call leaves the pass without
// disturbing the others or their order. The scripting runtime starts once per process, hence the
// child.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Mono/MonoBehaviourHooks.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/Mono/ScriptTestSupport.h"

TEST(RenderObjectReceivers, RunOldestFirstAndKeepTheirOrderWhenOneLeavesInItsCall)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartGameScriptDomain() != nullptr);
        // The manager takes the receivers the behaviours link as they are enabled.
        InstallHook(GetMonoBehaviourModuleHooks().linkRenderObjectReceiver, &LinkRenderObjectReceiverWhileManaged);
        RenderManager::Create();
        for (const char* script : {"RenderObjectFirst", "RenderObjectLeaver", "RenderObjectLast"})
        {
            GameObject* go = MakeGameObject(script, true);
            MonoBehaviour* behaviour = AddScriptBehaviour(*go, MakeGameScript(script));
            CHILD_CHECK(behaviour->GetInstance() != nullptr && behaviour->GetEnabled());
        }
        LogCapture log;
        GetRenderManager().InvokeOnRenderObjectCallbacks();
        CHILD_CHECK(JoinedLogLines(log) == "First|Leaver|Last");
        log.Clear();
        GetRenderManager().InvokeOnRenderObjectCallbacks();
        CHILD_CHECK(JoinedLogLines(log) == "First|Last");
        RenderManager::Destroy();
        ClearHook(GetMonoBehaviourModuleHooks().linkRenderObjectReceiver);
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

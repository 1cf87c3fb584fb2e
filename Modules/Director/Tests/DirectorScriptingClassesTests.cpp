// The director's class cache across domain reloads.
#include <gtest/gtest.h>
#include "Modules/Director/DirectorScriptingClasses.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/Director/DirectorTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"

TEST(DirectorScriptingClasses, TheCacheHoldsTheDirectorClassAndFollowsReloads)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    // Runs in a child process, so the domain start and the reload do not touch the state of the
    // other tests.
    ChildResult result = RunInChild([] {
        CHILD_CHECK(directortest::StartDirectorTestDomain());
        LogCapture log;
        DirectorScriptingClasses* first = &GetDirectorScriptingClasses();
        CHILD_CHECK(first->playableDirector != nullptr);
        CHILD_CHECK(first->playableDirector == FindScriptingClass(kDirectorModuleAssembly, "TovanEngine.Playables", "PlayableDirector"));
        // The same address on a second call shows that the record is kept and not built anew.
        CHILD_CHECK(&GetDirectorScriptingClasses() == first);
        CHILD_CHECK(log.Entries().empty());

        // Before a domain goes the record is freed, and nothing stands in until the next use.
        ClearDirectorScriptingClasses();
        // The IfBuilt form only reports the record, while the plain getter on the next line builds
        // it again.
        CHILD_CHECK(GetDirectorScriptingClassesIfBuilt() == nullptr);
        CHILD_CHECK(GetDirectorScriptingClasses().playableDirector != nullptr);
        GetMonoManager().ReloadAssembly();
        // Asked through IfBuilt, so the record must already have been rebuilt during the reload
        // and not by this call.
        DirectorScriptingClasses* rebuilt = GetDirectorScriptingClassesIfBuilt();
        CHILD_CHECK(rebuilt != nullptr);
        CHILD_CHECK(rebuilt->playableDirector == FindScriptingClass(kDirectorModuleAssembly, "TovanEngine.Playables", "PlayableDirector"));
        // Needed beside the comparison above, which two null pointers would also pass.
        CHILD_CHECK(rebuilt->playableDirector != nullptr);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

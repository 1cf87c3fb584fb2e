// The connect module's class cache over the real runtime, in a child process: built on first use
// with its domain callbacks registered once, and rebuilt by them after a domain reload.
#include <gtest/gtest.h>
#include "Modules/TovanAnalytics/Session/ConnectModuleScriptingClasses.h"
#include "Modules/TovanAnalytics/Tests/ConnectScriptDomain.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"

namespace
{
bool StartDomain() { return StartConnectScriptDomain(nullptr, 0) != nullptr; }
} // namespace

TEST(ConnectModuleScripts, TheCacheFollowsDomainReloadsWithItsCallbacksRegisteredOnce)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        // Without a script domain the getter returns null and registers nothing, so an early call
        // does not use up the one registration.
        CHILD_CHECK(GetConnectModuleScriptingClasses() == nullptr);
        CHILD_CHECK(!AreConnectModuleDomainCallbacksRegistered());
        CHILD_CHECK(StartDomain());
        // Counted after the domain has started, so callbacks that others registered by then belong
        // to the baseline and the first use of the cache must add exactly one.
        const uint32_t before = GetScriptingDomainSetupCallbackCount();
        ConnectModuleScriptingClasses* classes = GetConnectModuleScriptingClasses();
        CHILD_CHECK(classes != nullptr && classes->sessionInfoClass != nullptr && classes->sessionStateClass != nullptr);
        CHILD_CHECK(classes->sessionStateChangedMethod != nullptr && classes->remoteSettingsUpdateMethod != nullptr);
        CHILD_CHECK(GetScriptingDomainSetupCallbackCount() == before + 1);
        NotifyScriptsOfSessionState(1, 5, 7, true);
        NotifyScriptsOfRemoteSettings();

        // Two rounds, because a rebuild that registered again would raise the count with each
        // reload. The classes are fetched anew each time, since the reload replaces the domain
        // they were looked up in.
        for (int reload = 0; reload < 2; ++reload)
        {
            GetMonoManager().ReloadAssembly();
            classes = GetConnectModuleScriptingClasses();
            CHILD_CHECK(classes != nullptr && classes->sessionStateChangedMethod != nullptr);
            CHILD_CHECK(GetScriptingDomainSetupCallbackCount() == before + 1);
            NotifyScriptsOfSessionState(3, 5, 9, false);
        }
        return 0;
    });
    // The child's checks reach the parent only through the exit code; its output is printed to
    // show which one failed.
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// Script calls of the player library called as registered, with the scripting runtime for their
// string arguments: the boot configuration by handle.
#include <gtest/gtest.h>
#include "Runtime/Settings/BootConfigDataBindings.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Settings/BootConfig.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include <cstring>

namespace
{
// The signature Set and Append share: store handle, key, value. The lookup casts to it, so it must
// match the registered functions.
typedef void (*BootConfigChange)(uint64_t, ScriptingStringPtr, ScriptingStringPtr);

BootConfigChange BootConfigCall(const char* name)
{
    return FindInternalCallInBlockAs<BootConfigChange>(GetBootConfigDataBindingBlock(), name);
}

TEST(BootConfigDataBindings, ScriptsChangeTheStoreByHandleAndAForgedHandleChangesNothing)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    // The scripting runtime is started in a child process, which keeps it out of the test program.
    // A failed check shows up as a non-zero exit code, with the child's output as the message.
    ChildResult result = RunInChild([] {
        playertests::EnsurePlayerObjectModel();
        CHILD_CHECK(StartTestScriptingRuntime(kScriptingRuntimeVersionLatest));
        BootConfigData store;
        uint64_t handle = GetBootConfigDataScriptHandle(store);
        // Asking twice for the same store must give the same non-zero handle.
        CHILD_CHECK(handle != 0 && GetBootConfigDataScriptHandle(store) == handle);
        BootConfigChange set = BootConfigCall("TovanEngine.BootConfigData::Set");
        BootConfigChange append = BootConfigCall("TovanEngine.BootConfigData::Append");
        set(handle, CreateScriptingString("gfx"), CreateScriptingString("one"));
        append(handle, CreateScriptingString("gfx"), CreateScriptingString("two"));
        // Set left "one" at index 0, so the appended value is found at index 1.
        CHILD_CHECK(std::strcmp(store.GetValue("gfx", 1), "two") == 0);
        set(handle, CreateScriptingString("gfx"), nullptr);
        // A null value keeps the key but leaves it without a value.
        CHILD_CHECK(store.HasKey("gfx") && store.GetValue("gfx") == nullptr);
        // A null key must be survived without a crash; no stored value is checked for it.
        append(handle, nullptr, CreateScriptingString("ignored"));

        // Neighbouring values a script might make up, and a raw address: none reaches the store.
        LogCapture log;
        // In turn: the next number, the handle with bit 32 flipped, zero, and the store's own
        // address.
        for (uint64_t forged : {handle + 1, handle ^ (uint64_t(1) << 32), uint64_t(0), uint64_t(reinterpret_cast<uintptr_t>(&store))})
            set(forged, CreateScriptingString("forged"), CreateScriptingString("x"));
        // All four calls used the same key, so its absence covers them together.
        CHILD_CHECK(!store.HasKey("forged"));
        CHILD_CHECK(log.Contains("BootConfigData: the script's store handle is not valid; nothing is set"));
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
}

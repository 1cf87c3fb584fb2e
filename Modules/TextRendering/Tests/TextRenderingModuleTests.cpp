// The module's start-up and clean-up: the interface is published only in between, the frame hook
// ages the cache, the flush after single-mode loads is on the load-level array and never on the
// array every load raises.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Modules/TextRendering/TextMeshCache.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/TextRenderingInterface.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"

TEST(TextRenderingModule, TheInterfaceExistsFromStartUpToCleanUp)
{
    EXPECT_EQ(GetTextRenderingInterface(), nullptr);
    InitializeTextRenderingModule();
    TextRenderingInterface* text = GetTextRenderingInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_NE(GetPlayerLoopCallbacks().slots[kTextRenderingHookSlot], nullptr);
    const uint32_t flushes = GetTextMeshCacheFlushCount();
    text->FlushTextMeshCache();
    EXPECT_EQ(GetTextMeshCacheFlushCount(), flushes + 1);

    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    EXPECT_TRUE(callbacks.didLoadLevel.Contains(&FlushTextMeshCache));
    EXPECT_FALSE(callbacks.didIntegrateLoadedScene.Contains(&FlushTextMeshCache));
    callbacks.didLoadLevel.Invoke();
    EXPECT_EQ(GetTextMeshCacheFlushCount(), flushes + 2);

    CleanupTextRenderingModule();
    EXPECT_EQ(GetTextRenderingInterface(), nullptr);
    EXPECT_EQ(GetTextMeshCacheFlushCount(), flushes + 3) << "clean-up flushes the cache";
    // Starting again registers the flush once, not twice.
    InitializeTextRenderingModule();
    const uint32_t before = GetTextMeshCacheFlushCount();
    callbacks.didLoadLevel.Invoke();
    EXPECT_EQ(GetTextMeshCacheFlushCount(), before + 1);
    CleanupTextRenderingModule();
}

namespace
{
std::vector<std::string> s_RegisteredTextCalls;
void RecordTextCall(const char* name, const void*)
{
    s_RegisteredTextCalls.push_back(name);
}
} // namespace

// The module's script calls: GUIText's first, then TextMesh, Font and TextGenerator, 78 in all.
TEST(TextRenderingModule, RegistersItsSeventyEightScriptCallsInClassOrder)
{
    auto* previous = g_ScriptingRuntime.mono_add_internal_call;
    g_ScriptingRuntime.mono_add_internal_call = RecordTextCall;
    s_RegisteredTextCalls.clear();
    RegisterTextRenderingBindings();
    g_ScriptingRuntime.mono_add_internal_call = previous;
    ASSERT_EQ(s_RegisteredTextCalls.size(), 78u);
    EXPECT_EQ(s_RegisteredTextCalls.front(), "TovanEngine.GUIText::get_text");
    const char* prefixes[] = {"TovanEngine.GUIText::", "TovanEngine.TextMesh::", "TovanEngine.Font::", "TovanEngine.TextGenerator::"};
    const size_t counts[] = {24, 24, 16, 14};
    size_t at = 0;
    for (size_t k = 0; k < 4; ++k)
        for (size_t i = 0; i < counts[k]; ++i, ++at)
            EXPECT_EQ(s_RegisteredTextCalls[at].rfind(prefixes[k], 0), 0u) << s_RegisteredTextCalls[at];
}

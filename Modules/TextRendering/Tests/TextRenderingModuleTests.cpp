// The module's start-up and clean-up: the interface is published only in between, the frame hook
// ages the cache, the flush after single-mode loads is on the load-level array and never on the
// array every load raises.
#include <gtest/gtest.h>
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

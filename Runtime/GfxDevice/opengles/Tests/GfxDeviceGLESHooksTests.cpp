// The level a new device asks for, level names and render-state translation.
#include <gtest/gtest.h>
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/opengles/GLConstants.h"
#include "Runtime/GfxDevice/opengles/GLLevels.h"
#include "Runtime/GfxDevice/opengles/GLRenderStates.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESHooks.h"
#include "Runtime/Testing/GLES/GLTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"

namespace
{
// The starting point of the blend cases: each target gets the same values, which the translation
// must report as default. Each case then changes one field, so a changed result comes from that
// field alone.
EngineBlendState DefaultBlendState()
{
    EngineBlendState state = {};
    for (EngineBlendTarget& target : state.targets)
        target = EngineBlendTarget{0xF, 1, 0, 1, 0, 0, 0, 0};
    return state;
}
} // namespace

TEST(GLDeviceCreation, RendererChoosesTheLevelUnlessOneIsForced)
{
    // Without a forced level the renderer number alone decides. The name test below shows what two
    // of these levels are: 12 is OpenGL 4.5 and 4 is OpenGL ES 3.1 AEP.
    EXPECT_EQ(GetGLLevelForNewDevice(17), 12);
    EXPECT_EQ(GetGLLevelForNewDevice(11), 4);
    EXPECT_EQ(GetGLLevelForNewDevice(8), 1);
    EXPECT_EQ(GetGLLevelForNewDevice(4), 0);
    // Runs in a child because the parsed command line and the forced choice would otherwise stay
    // for the tests that follow.
    ChildResult result = RunInChild([]() {
        const char* argv[] = {"player", "-force-glcore33"};
        ParseCommandLine(2, argv);
        SelectGraphicsApiFromCommandLine();
        // The forced level 6 replaces both 12 and 4, so it wins whichever renderer is asked about.
        return GetGLLevelForNewDevice(17) == 6 && GetGLLevelForNewDevice(11) == 6 ? 0 : 1;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(GLLevelNames, SuffixNamesTheLevel)
{
    EXPECT_STREQ(GetGLLevelDisplaySuffix(12).c_str(), " <OpenGL 4.5>");
    EXPECT_STREQ(GetGLLevelDisplaySuffix(0).c_str(), " <OpenGL>");
    EXPECT_STREQ(GetGLLevelDisplaySuffix(4).c_str(), " <OpenGL ES 3.1 AEP>");
    // The clamped switch changes only the text in brackets; the level and its version stay the
    // same.
    ChildResult result = RunInChild([]() {
        const char* argv[] = {"player", "-force-clamped"};
        ParseCommandLine(2, argv);
        return GetGLLevelDisplaySuffix(12) == " <OpenGL 4.5 (no extensions)>" ? 0 : 1;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(GLLevelNames, VersionsAndLevelsMatch)
{
    EXPECT_EQ(FindGLLevel(4, 5, false), 12);
    EXPECT_EQ(FindGLLevel(3, 1, true), 3);
    // The same version number gives 3 for ES but 0 for desktop, where no level matches it.
    EXPECT_EQ(FindGLLevel(3, 1, false), 0);
    EXPECT_EQ(GetGLLevelVersion(8).minor, 1);
    // A level beyond the last known one answers with major version 0.
    EXPECT_EQ(GetGLLevelVersion(13).major, 0);
}

TEST(GLRenderStates, DefaultBlendingIsNotFlagged)
{
    BlendStateGLES translated;
    TranslateBlendState(translated, DefaultBlendState());
    EXPECT_FALSE(translated.notDefault);
    EXPECT_EQ(translated.targets[0].sourceColor, GL_ONE);

    EngineBlendState withMax = DefaultBlendState();
    withMax.targets[0].colorOperation = 4;
    TranslateBlendState(translated, withMax);
    EXPECT_TRUE(translated.notDefault);
    // The operation brings its own flag with it, and the last check of this group shows that the
    // flag stays on the target that uses it.
    EXPECT_EQ(translated.targets[0].flags, kBlendTargetMinMax);
    EXPECT_EQ(translated.targets[0].colorOperation, GL_MAX);
    EXPECT_EQ(translated.targets[1].flags, 0);

    EngineBlendState advanced = DefaultBlendState();
    // Changing only the alpha operation is enough to flag the target as advanced.
    advanced.targets[2].alphaOperation = 21;
    TranslateBlendState(translated, advanced);
    EXPECT_EQ(translated.targets[2].flags, kBlendTargetAdvanced);

    EngineBlendState withWord = DefaultBlendState();
    // All targets are still default here, so the trailing word by itself must make the state count
    // as changed.
    withWord.trailingWord = 1;
    TranslateBlendState(translated, withWord);
    EXPECT_TRUE(translated.notDefault);
}

TEST(GLRenderStates, StencilTranslation)
{
    // The three operations within a face are all different, so two swapped fields would show. The
    // compare codes 0 and 8 both come out as GL_ALWAYS.
    const EngineStencilState state = {1, 0xFF, 0xFF, 0, {0, 6, 7, 2}, {8, 0, 1, 5}};
    StencilStateGLES translated;
    TranslateStencilState(translated, state);
    EXPECT_EQ(translated.front.compareFunction, GL_ALWAYS);
    EXPECT_EQ(translated.front.passOperation, GL_INCR_WRAP);
    EXPECT_EQ(translated.front.failOperation, GL_DECR_WRAP);
    EXPECT_EQ(translated.front.depthFailOperation, GL_REPLACE);
    EXPECT_EQ(translated.back.compareFunction, GL_ALWAYS);
    EXPECT_EQ(translated.back.depthFailOperation, GL_INVERT);
    EXPECT_EQ(translated.source.readMask, 0xFF);
    // Codes from data beyond a table read its first entry, never past it.
    EXPECT_EQ(GetGLCompareFunction(200), uint32_t(GL_ALWAYS));
    EXPECT_STREQ(GLObjectKindNames[3], "Vertex array");
}

namespace
{
// Lives at file scope because the hook is a plain function that can't carry a list of its own.
std::vector<std::pair<uint32_t, uint32_t>> s_Binds;
void RecordBind(uint32_t target, uint32_t buffer) { s_Binds.emplace_back(target, buffer); }
} // namespace

TEST(GLRenderStates, ElementBindsRestoreTheArrayBuffer)
{
    s_Binds.clear();
    InstallBindBufferRestoringArrayBuffer(&RecordBind);
    BindBufferRestoringArrayBuffer(GL_ARRAY_BUFFER, 3);
    BindBufferRestoringArrayBuffer(GL_ELEMENT_ARRAY_BUFFER, 4);
    // The array bind passes through once. The element bind is followed by a second bind of buffer
    // 3, the array buffer remembered from the first call.
    const std::vector<std::pair<uint32_t, uint32_t>> expected{{GL_ARRAY_BUFFER, 3}, {GL_ELEMENT_ARRAY_BUFFER, 4}, {GL_ARRAY_BUFFER, 3}};
    EXPECT_EQ(s_Binds, expected);
}

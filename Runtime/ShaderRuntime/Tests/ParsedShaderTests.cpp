/*
 * Loads shaders from short sub-shader descriptions and checks which sub-shader the parsed form
 * settles on for LOD limits, the render pipeline name, render paths and queue tags. Tests get the
 * form from Parse, change a limit or the pipeline name, and read the chosen indices again.
 * SetMaximumLOD on a form makes the new choice itself, but after a change to the global limit or
 * the global name the tests call ChooseSubShaders. Both globals outlive a test, so the fixture
 * resets them.
 */
#include <gtest/gtest.h>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/ShaderModule.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
using shaderruntimetests::PassDesc;
using shaderruntimetests::SubShaderDesc;

// Owns the shaders behind the parsed forms that Parse returns and restores the global LOD limit
// and pipeline name after each test.
class ParsedShaderTest : public ::testing::Test
{
protected:
    void SetUp() override { shaderruntimetests::EnsureShaderObjectModel(); }
    void TearDown() override
    {
        SetGlobalMaximumLOD(kGlobalMaximumLODDefault);
        // The getter returns a pointer that may be null, so it is checked before the name is
        // emptied.
        if (core::string* name = GetGlobalRenderPipelineName())
            *name = "";
        for (Shader* shader : m_Shaders)
            DestroySingleObject(shader);
    }
    // The reference points into a shader kept in m_Shaders, so it stays usable until TearDown.
    // Several forms may be alive in one test.
    ParsedShader& Parse(const std::vector<SubShaderDesc>& subShaders, const char* name = "Test/Parsed")
    {
        Shader* shader = shaderruntimetests::MakeLoadedShader(name, subShaders);
        m_Shaders.push_back(shader);
        // An EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns a reference.
        EXPECT_NE(shader->GetParsedForm(), nullptr);
        return *shader->GetParsedForm();
    }
    std::vector<Shader*> m_Shaders;
};

// A pass whose single tag is the given light mode. The text need not be a known mode, which
// RenderPathMasksAndTheirSubShaders uses.
PassDesc LightMode(const char* mode)
{
    return PassDesc{{{"LightMode", mode}}, ""};
}
}

TEST_F(ParsedShaderTest, SubShadersAboveTheLODLimitStillGiveSubShaderZero)
{
    // With LODs of 300 and 200, a limit of 250 rules out the first and picks index 1. A limit of
    // 100 rules out both: the active index falls back to 0, but the forward path reports -1, so
    // only the path index shows that nothing was eligible.
    ParsedShader& parsed = Parse({SubShaderDesc{{PassDesc()}, {}, 300}, SubShaderDesc{{PassDesc()}, {}, 200}});
    EXPECT_EQ(parsed.GetActiveSubShaderIndex(), 0);
    parsed.SetMaximumLOD(nullptr, 250);
    EXPECT_EQ(parsed.GetActiveSubShaderIndex(), 1);
    parsed.SetMaximumLOD(nullptr, 100);
    EXPECT_EQ(parsed.GetActiveSubShaderIndex(), 0) << "no sub-shader eligible";
    EXPECT_EQ(parsed.GetPathSubShaderIndex(kRenderPathForward), -1);
    parsed.SetMaximumLOD(nullptr, -1);
    SetGlobalMaximumLOD(250);
    // The global limit does not reach an existing form by itself; the choice has to be made again.
    parsed.ChooseSubShaders(nullptr);
    EXPECT_EQ(parsed.GetActiveSubShaderIndex(), 1) << "-1 follows the global limit";
}

TEST_F(ParsedShaderTest, RenderPipelineTagMatchesTheGlobalNameExactly)
{
    // The second sub-shader has no pipeline tag and so suits any name. It is chosen whenever the
    // first does not match, including for a name in other case and for an empty one.
    ParsedShader& parsed = Parse({SubShaderDesc{{PassDesc()}, {{"RenderPipeline", "PipelineA"}}}, SubShaderDesc{{PassDesc()}, {}}});
    struct Case
    {
        const char* global;
        int32_t active;
    };
    for (const Case& c : {Case{"PipelineA", 0}, Case{"PipelineB", 1}, Case{"pipelinea", 1}, Case{"", 1}})
    {
        *GetGlobalRenderPipelineName() = c.global;
        parsed.ChooseSubShaders(nullptr);
        EXPECT_EQ(parsed.GetActiveSubShaderIndex(), c.active) << c.global;
    }
}

TEST_F(ParsedShaderTest, RenderPathMasksAndTheirSubShaders)
{
    ParsedShader& untagged = Parse({SubShaderDesc{{PassDesc()}}});
    // 5 is 1 + 4, one bit for each of the two paths.
    EXPECT_EQ(untagged.GetSubShader(0).m_PathMask, 5u) << "a lone untagged pass serves vertex-lit and forward";

    // Order decides. With forward first, the deferred sub-shader behind it is not used; in the
    // reverse order below, each path gets its own, 0 for deferred and 1 for forward.
    ParsedShader& forwardFirst = Parse({SubShaderDesc{{LightMode("ForwardBase")}}, SubShaderDesc{{LightMode("Deferred")}}});
    EXPECT_EQ(forwardFirst.GetPathSubShaderIndex(kRenderPathForward), 0);
    EXPECT_EQ(forwardFirst.GetPathSubShaderIndex(kRenderPathDeferred), -1) << "forward already uses an earlier sub-shader";

    ParsedShader& deferredFirst = Parse({SubShaderDesc{{LightMode("Deferred")}}, SubShaderDesc{{LightMode("ForwardBase")}}});
    EXPECT_EQ(deferredFirst.GetPathSubShaderIndex(kRenderPathDeferred), 0);
    EXPECT_EQ(deferredFirst.GetPathSubShaderIndex(kRenderPathForward), 1);

    ParsedShader& lightModes = Parse({SubShaderDesc{{LightMode("ForwardAdd"), LightMode("ShadowCaster"), LightMode("Unknown")}}});
    EXPECT_EQ(lightModes.GetSubShader(0).GetPass(0)->GetLightMode(), kPassTypeForwardAdd);
    // An unknown light mode does not remove the pass. It keeps its place at index 2 but is marked
    // as never executed.
    EXPECT_EQ(lightModes.GetSubShader(0).GetPass(2)->GetLightMode(), kPassTypeNeverExecuted);
    EXPECT_TRUE(lightModes.GetSubShader(0).m_HasForwardAddPass);
    EXPECT_EQ(lightModes.GetSubShader(0).m_ShadowCasterPassIndex, 1);
    // Starts at a value the search must overwrite, so the check for 1 proves that the index was
    // written.
    int32_t index = -1;
    EXPECT_EQ(lightModes.FindShadowCasterPass(&index), lightModes.GetSubShader(0).GetPass(1));
    EXPECT_EQ(index, 1);
}

TEST_F(ParsedShaderTest, QueueAndSwitchesComeFromTheActiveSubShader)
{
    ParsedShader& parsed = Parse({SubShaderDesc{{PassDesc()}, {{"Queue", "Transparent+1"}, {"IgnoreProjector", "True"}, {"DisableBatching", "LodFading"}}},
        SubShaderDesc{{PassDesc()}, {{"Queue", "Geometry+1"}, {"RenderType", "Opaque"}}}});
    // Transparent stands for 3000 and the tag adds 1. Geometry is 2000, which gives 2001 for the
    // second sub-shader below.
    EXPECT_EQ(parsed.GetRenderQueue(), 3001);
    EXPECT_TRUE(parsed.GetIgnoreProjector());
    EXPECT_EQ(parsed.GetDisableBatching(), 2);
    EXPECT_EQ(parsed.GetSubShaderRenderQueue(1), 2001);
    // With true only the active sub-shader is asked, and a tag it lacks gives 0. With false the
    // others are searched too.
    EXPECT_EQ(parsed.GetTag(g_ShaderTagIDs[kShaderTagRenderType], true), 0);
    EXPECT_EQ(parsed.GetTag(g_ShaderTagIDs[kShaderTagRenderType], false), ShaderTagNameToID("Opaque")) << "found in a later sub-shader";
}

TEST_F(ParsedShaderTest, UndefinedQueueKeepsTheDefaultAndNamesTheShader)
{
    // Must exist before Parse, because the message is written while the shader loads.
    LogCapture log;
    ParsedShader& parsed = Parse({SubShaderDesc{{PassDesc()}, {{"Queue", "Foo"}}}}, "Custom/Queue");
    EXPECT_EQ(parsed.GetRenderQueue(), 2000);
    EXPECT_EQ(parsed.GetSubShaderRenderQueue(0), 2000);
    EXPECT_TRUE(log.Contains("Shader Custom/Queue uses undefined Queue: 'Foo'")) << log.All();
    ASSERT_FALSE(log.Entries().empty());
    EXPECT_EQ(log.Entries().back().mode, 1);
    EXPECT_EQ(log.Entries().back().instanceId, m_Shaders.back()->GetInstanceID());
    // Cleared so that the next check cannot be met by the earlier message. Choosing again with a
    // null shader leaves no name to report, hence "Unknown".
    log.Clear();
    parsed.ChooseSubShaders(nullptr);
    EXPECT_TRUE(log.Contains("Shader Unknown uses undefined Queue: 'Foo'")) << log.All();
}

TEST_F(ParsedShaderTest, ClonedSubShadersSharePassesAndRecomputeTheirFlags)
{
    ParsedShader& parsed = Parse({SubShaderDesc{{LightMode("ForwardBase")}, {{"Queue", "Overlay"}}}});
    SubShader* clone = SubShader::Clone(parsed.GetSubShader(0));
    EXPECT_EQ(clone->GetPass(0), parsed.GetSubShader(0).GetPass(0));
    EXPECT_EQ(clone->GetPass(0)->GetRefCount(), 2);
    // The clone takes over the passes but not the values derived from them. The mask stays 0 and
    // the queue -1 until PostLoad works them out again, here 4000 for Overlay.
    EXPECT_EQ(clone->m_PathMask, 0u);
    EXPECT_EQ(clone->m_RenderQueue, -1);
    clone->PostLoad(nullptr);
    EXPECT_EQ(clone->m_RenderQueue, 4000);
    TOVAN_DELETE(clone, kMemShader);
    // Deleting the clone gives back only its own reference, and the original's pass lives on.
    EXPECT_EQ(parsed.GetSubShader(0).GetPass(0)->GetRefCount(), 1);
}

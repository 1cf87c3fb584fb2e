#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>
#include "Runtime/GfxDevice/Interface/GpuProgram.h"
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/ShaderModule.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/ShaderProgram.h"
#include "Runtime/ShaderRuntime/ShaderVariantCollection.h"
#include "Runtime/ShaderRuntime/ShaderWarmup.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/GfxDeviceShared/DynamicVBO.h"
#include "Runtime/Testing/Shaders/MaterialTestSupport.h"

namespace
{
using shaderruntimetests::PassDesc;
using shaderruntimetests::SubShaderDesc;

ShaderKeywordSet WarmKeywords(std::vector<const char*> names)
{
    ShaderKeywordSet set;
    KeywordSetFromNames(names.data(), names.size(), set);
    return set;
}

// Gives the pass a vertex and a fragment program with one variant per keyword set.
void GivePrograms(ShaderPass& pass, const std::vector<ShaderKeywordSet>& variants)
{
    const uint8_t code[4] = {1, 2, 3, 4};
    for (int kind : {int(kPassProgramVertex), int(kPassProgramFragment)})
    {
        ShaderProgram* program = TOVAN_NEW(ShaderProgram, kMemShader)(kMemShader, int32_t(variants.size()), kind);
        for (const ShaderKeywordSet& keywords : variants)
            program->AddVariant(TOVAN_NEW(ShaderSubProgram, kMemShader)("Test/Warmup", 5, code, sizeof(code), nullptr, keywords));
        pass.m_State.SetStageProgram(kind, program, nullptr);
        program->Release();
    }
}

struct VisitedPass
{
    int32_t subShader;
    const ShaderPass* pass;
    bool operator==(const VisitedPass& o) const { return subShader == o.subShader && pass == o.pass; }
};
std::vector<VisitedPass> s_Visited;
void RecordVisit(Shader&, int32_t subShaderIndex, ShaderPass& pass, const VariantInfo&, DynamicVBO&, const DynamicVBOChunk&, ShaderPassContext&)
{
    s_Visited.push_back({subShaderIndex, &pass});
}

class ShaderWarmupTest : public materialtests::MaterialFixture
{
protected:
    void SetUp() override
    {
        MaterialFixture::SetUp();
        // Below the mesh layer, whose formats the warm-up's triangle would be drawn with.
        ASSERT_TRUE(InstallHook(GetStandardVertexFormatHooks().vertexDeclaration, [](uint32_t, uint32_t) -> void* { return nullptr; }));
        device.SetRenderer(kGfxRendererOpenGLCore);
        device.answers.CreateGpuProgram = [this](int, const uint8_t*, uint32_t, CreateGpuProgramOutput&) -> GpuProgram* {
            ++programsCreated;
            return TOVAN_NEW(GpuProgram, kMemGfxDevice)();
        };
        collection = NewObject<ShaderVariantCollection>();
        variants = {WarmKeywords({"WARM_A"}), WarmKeywords({"WARM_B"}), WarmKeywords({"WARM_A", "WARM_B"})};
        shader = MakeShader("Custom/Warm", {}, {SubShaderDesc{{PassDesc{{{"LIGHTMODE", "FORWARDBASE"}}, ""}}}});
        GivePrograms(*shader->GetParsedForm()->GetSubShader(0).GetPass(0), variants);
    }
    void TearDown() override
    {
        ClearHook(GetStandardVertexFormatHooks().vertexDeclaration);
        DestroySingleObject(collection);
        Shader::SetGlobalMaximumLOD(kGlobalMaximumLODDefault);
        MaterialFixture::TearDown();
    }
    size_t Draws() const { return device.Count("DynamicVBO::DrawChunk"); }

    ShaderVariantCollection* collection = nullptr;
    Shader* shader = nullptr;
    std::vector<ShaderKeywordSet> variants;
    int programsCreated = 0;
};
}

TEST_F(ShaderWarmupTest, CollectionWarmsEachListedVariantOnce)
{
    for (const ShaderKeywordSet& keywords : variants)
        collection->AddVariant(shader, kPassTypeForwardBase, keywords);
    collection->AddVariant(shader, kPassTypeShadowCaster, variants[0]);
    device.ClearCalls();
    WarmUpVariantCollection(*collection);
    EXPECT_TRUE(collection->IsWarmedUp());
    EXPECT_EQ(Draws(), 3u) << "the shadow-caster variant has no pass to warm";
    EXPECT_EQ(device.Count("BeginFrame"), 1u);
    EXPECT_EQ(device.Count("EndFrame"), 1u);
    const int created = programsCreated;
    EXPECT_GT(created, 0);

    device.ClearCalls();
    WarmUpVariantCollection(*collection);
    EXPECT_EQ(device.Calls().size(), 0u) << "warmed already";
    collection->SetWarmedUp(false);
    WarmUpVariantCollection(*collection);
    EXPECT_EQ(Draws(), 3u);
    EXPECT_EQ(programsCreated, created) << "programs made by the first warm-up are kept";
}

TEST_F(ShaderWarmupTest, EmptyCollectionCountsAsWarmedWithoutTouchingTheDevice)
{
    device.ClearCalls();
    WarmUpVariantCollection(*collection);
    EXPECT_TRUE(collection->IsWarmedUp());
    EXPECT_EQ(device.Calls().size(), 0u);
}

TEST_F(ShaderWarmupTest, PassTypeSelectsPassesOfEverySubShaderWithinTheLOD)
{
    const PassDesc caster{{{"LIGHTMODE", "SHADOWCASTER"}}, ""};
    const PassDesc base{{{"LIGHTMODE", "FORWARDBASE"}}, ""};
    Shader* levels = MakeShader("Custom/Levels", {},
        {SubShaderDesc{{base, caster}, {}, 300}, SubShaderDesc{{caster, base, caster}, {}, 200}, SubShaderDesc{{caster}, {}, 100}});
    Shader::SetGlobalMaximumLOD(200);
    collection->AddVariant(levels, kPassTypeShadowCaster, ShaderKeywordSet());
    s_Visited.clear();
    ForEachVariantPass(*collection, &RecordVisit, device.GetDynamicVBO(), DynamicVBOChunk());
    ParsedShader& parsed = *levels->GetParsedForm();
    const std::vector<VisitedPass> expected = {
        {1, parsed.GetSubShader(1).GetPass(0)}, {1, parsed.GetSubShader(1).GetPass(2)}, {2, parsed.GetSubShader(2).GetPass(0)}};
    EXPECT_EQ(s_Visited, expected);
}

TEST_F(ShaderWarmupTest, AllShadersCountsEachPassAndProgramOnce)
{
    shaderruntimetests::ConsoleCapture console;
    device.ClearCalls();
    WarmupAllShaders();
    // The error shader's pass has no programs and counts 1; the three variants count 3.
    EXPECT_NE(console.Text().find("Shader warmup: 2 shaders 4 combinations "), std::string::npos) << console.Text();
    EXPECT_EQ(Draws(), 3u);
}

TEST_F(ShaderWarmupTest, NullDeviceNeitherDrawsNorPrints)
{
    device.SetRenderer(kGfxRendererNull);
    collection->AddVariant(shader, kPassTypeForwardBase, variants[0]);
    shaderruntimetests::ConsoleCapture console;
    device.ClearCalls();
    WarmupAllShaders();
    WarmUpVariantCollection(*collection);
    EXPECT_EQ(Draws(), 0u);
    EXPECT_EQ(console.Text(), "");
    EXPECT_TRUE(collection->IsWarmedUp());
}

TEST_F(ShaderWarmupTest, InsideAnOpenFrameNoFrameIsBegunOrEnded)
{
    collection->AddVariant(shader, kPassTypeForwardBase, variants[1]);
    device.BeginFrame();
    device.ClearCalls();
    WarmUpVariantCollection(*collection);
    WarmupAllShaders();
    EXPECT_EQ(device.Count("BeginFrame"), 0u);
    EXPECT_EQ(device.Count("EndFrame"), 0u);
    EXPECT_GT(Draws(), 0u);
    device.EndFrame();
}

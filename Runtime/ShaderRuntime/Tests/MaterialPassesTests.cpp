// Drawing and configuring materials: passes and their application, the render queue, keywords,
// tag overrides and disabled passes, and that queries never register names.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Testing/Shaders/MaterialTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
using shaderruntimetests::PassDesc;
using shaderruntimetests::SubShaderDesc;

// The stale flag is this fixture's measuring tool: MakeCurrent clears it, the test makes one call,
// and IsStale then tells whether that call changed anything the pass states depend on.
class MaterialPassesTest : public materialtests::MaterialFixture
{
protected:
    // "M" on a shader of two passes, "Forward" and "Shadow"; its first sub-shader is tagged
    // RenderType=Transparent, the second (a fallback) Special=Yes.
    Material* TwoPassMaterial()
    {
        std::vector<SubShaderDesc> subShaders = {
            SubShaderDesc({PassDesc{{}, "Forward"}, PassDesc{{}, "Shadow"}}, {{"RenderType", "Transparent"}}),
            SubShaderDesc({PassDesc{{}, "Other"}}, {{"Special", "Yes"}}),
        };
        Material* material = MakeMaterial(MakeShader("Test/TwoPass", materialtests::DeclaredProperties(), subShaders));
        material->SetName("M");
        return material;
    }
    // Reads the record through GetSharedMaterialData, which leaves the flag alone. Acquiring the
    // data here would bring it up to date and hide the answer.
    bool IsStale(Material& material) { return material.GetSharedMaterialData()->HasFlag(kMaterialDataStatesStale); }
    void MakeCurrent(Material& material)
    {
        // Acquiring on this thread brings stale data up to date and takes a reference. The
        // reference goes back at once, because a record that stayed shared would be copied by the
        // next write.
        SharedMaterialData* data = material.AcquireSharedMaterialData();
        data->Release();
    }
};

TEST_F(MaterialPassesTest, PassNamesAndLookups)
{
    Material* material = TwoPassMaterial();
    EXPECT_EQ(material->GetPassCount(), 2);
    EXPECT_EQ(material->GetPassName(1), "Shadow");
    LogCapture log;
    // With two passes the valid indices are 0 and 1. An index on either side gives an empty name,
    // and the message carries the index, the material's name and the pass count.
    EXPECT_EQ(material->GetPassName(5), "");
    EXPECT_TRUE(log.Contains("Trying to access pass 5, but material 'M' has only 2 passes.")) << log.All();
    EXPECT_EQ(material->GetPassName(-1), "");
    EXPECT_EQ(material->FindPass("Shadow"), 1);
    EXPECT_EQ(material->FindPass("shadow"), -1) << "names compare case-sensitively";
    EXPECT_EQ(material->FindPass("Missing"), -1);
}

TEST_F(MaterialPassesTest, SetPassChecksItsIndicesAndRestoresTheContext)
{
    Material* material = TwoPassMaterial();
    material->EnableKeyword("MATERIAL_PASS_KEYWORD");
    ShaderPassContext& context = GetDefaultPassContext();
    // Keyword 3 is in the context before the pass, so the comparison also catches a restore that
    // merely empties the set.
    context.keywords.Enable(3);
    const ShaderKeywordSet before = context.keywords;

    // The device's count keeps running, so checks compare against this starting value instead of
    // an absolute number.
    const size_t applied = device.Count("AddSetPassStat");
    material->SetPass(0, context, 0, false);
    EXPECT_EQ(device.Count("AddSetPassStat"), applied + 1);
    EXPECT_EQ(std::memcmp(context.keywords.words, before.words, sizeof(before.words)), 0) << "the material's keywords joined only for the pass";

    struct Case
    {
        int32_t pass;
        int32_t subShader;
    };
    // Each case breaks one index and keeps the other valid: pass 7 or -1 in sub-shader 0, then
    // pass 0 in sub-shader 9 or -1.
    for (Case c : {Case{7, 0}, Case{-1, 0}, Case{0, 9}, Case{0, -1}})
        EXPECT_EQ(material->SetPass(c.pass, context, c.subShader, false), -1) << c.pass << " in " << c.subShader;
    EXPECT_EQ(device.Count("AddSetPassStat"), applied + 1) << "nothing applied for indices outside the passes";
    // The default context outlives this test, so the keyword put in above is taken out again.
    context.keywords.Disable(3);
}

TEST_F(MaterialPassesTest, RenderQueueOverride)
{
    Material* material = TwoPassMaterial();
    const int32_t shaderQueue = material->GetActualRenderQueue();
    material->SetCustomRenderQueue(0);
    EXPECT_EQ(material->GetActualRenderQueue(), 0) << "0 is a valid override";
    // A negative queue withdraws the override, while 0 above still counted as one; the shader's
    // own queue shows again.
    material->SetCustomRenderQueue(-5);
    EXPECT_EQ(material->GetActualRenderQueue(), shaderQueue);
}

TEST_F(MaterialPassesTest, KeywordSetsChangeOnlyWhenDifferent)
{
    Material* material = TwoPassMaterial();
    MakeCurrent(*material);
    dynamic_array<core::string, 16> names;
    // Unsorted and with a repeat on purpose: B, A, B has to come out as the text "A B".
    names.push_back(core::string("B"));
    names.push_back(core::string("A"));
    names.push_back(core::string("B"));
    material->SetShaderKeywords(names);
    EXPECT_EQ(material->GetShaderKeywordsText(), "A B");
    EXPECT_TRUE(IsStale(*material));

    // Without this the mark left by the first SetShaderKeywords would still be set, and the two
    // checks below could not tell old staleness from new.
    MakeCurrent(*material);
    material->SetShaderKeywords(names);
    EXPECT_FALSE(IsStale(*material)) << "the same set changes nothing";
    material->EnableKeyword("A");
    EXPECT_FALSE(IsStale(*material)) << "an enabled keyword changes nothing";
    EXPECT_EQ(material->GetShaderKeywordsText(), "A B");

    // Removing a keyword that is present is a real change: the text shrinks from "A B" to "B" and
    // the states go stale.
    material->DisableKeyword("A");
    EXPECT_EQ(material->GetShaderKeywordsText(), "B");
    EXPECT_TRUE(IsStale(*material));
    EXPECT_FALSE(material->IsKeywordEnabled("A"));
    EXPECT_TRUE(material->IsKeywordEnabled("B"));
}

TEST_F(MaterialPassesTest, QueriesRegisterNoNames)
{
    Material* material = TwoPassMaterial();
    const int keywordsBefore = GetShaderKeywordCount();
    // Every round uses a fresh name, so a query or a disable that registered its argument would
    // raise the keyword count by one each time.
    for (int i = 0; i < 300; ++i)
    {
        const std::string name = "MATERIAL_PROBE_" + std::to_string(i);
        EXPECT_FALSE(material->IsKeywordEnabled(name.c_str()));
        material->DisableKeyword(name.c_str());
    }
    EXPECT_EQ(GetShaderKeywordCount(), keywordsBefore);

    EXPECT_EQ(material->GetTag("MaterialProbeTag", true, "fallback"), "fallback");
    EXPECT_TRUE(material->GetShaderPassEnabled("MaterialProbePass"));
    // A pass is enabled unless it was disabled, so enabling an unknown one has nothing to store
    // and needs no tag id.
    material->SetShaderPassEnabled("MaterialProbeEnabled", true);
    // The lookup must come last: it shows that none of the three calls above left its name in the
    // tag registry.
    for (const char* name : {"MaterialProbeTag", "MaterialProbePass", "MaterialProbeEnabled"})
        EXPECT_EQ(FindShaderTagID(name), kUnknownShaderTag) << name;
}

TEST_F(MaterialPassesTest, OverrideTagsFallBackToTheShader)
{
    Material* material = TwoPassMaterial();
    EXPECT_EQ(material->GetTag("RenderType", false, "none"), "Transparent");
    material->SetOverrideTag("RenderType", "Opaque");
    EXPECT_EQ(material->GetTag("RenderType", false, "none"), "Opaque");
    // An empty value removes the entry instead of storing an empty text, so the shader's
    // "Transparent" shows through and the override map ends up empty.
    material->SetOverrideTag("RenderType", "");
    EXPECT_EQ(material->GetTag("RenderType", false, "none"), "Transparent");
    EXPECT_TRUE(material->GetSharedMaterialData()->m_OverrideTags.empty());

    EXPECT_EQ(material->GetTag("Special", false, "none"), "none") << "only the active sub-shader";
    EXPECT_EQ(material->GetTag("Special", true, "none"), "Yes") << "the first sub-shader having it";
}

TEST_F(MaterialPassesTest, DisabledPassesAreKeptOnce)
{
    Material* material = TwoPassMaterial();
    EXPECT_TRUE(material->GetShaderPassEnabled("Shadow"));
    material->SetShaderPassEnabled("Shadow", false);
    // The second call finds the pass already listed. Were it added twice, the single enable below
    // would leave one entry behind and the pass would stay disabled.
    material->SetShaderPassEnabled("Shadow", false);
    EXPECT_EQ(material->GetSharedMaterialData()->m_DisabledPasses.size(), 1u);
    EXPECT_FALSE(material->GetShaderPassEnabled("Shadow"));
    material->SetShaderPassEnabled("Shadow", true);
    EXPECT_TRUE(material->GetShaderPassEnabled("Shadow"));
    EXPECT_TRUE(material->GetSharedMaterialData()->m_DisabledPasses.empty());
}
}

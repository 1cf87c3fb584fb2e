/*
 * Follows a shader asset through parsing, the fall to the shared error form, deferred resets,
 * fallback and dependency lookup, and writing. The fixture installs an error shader before each
 * test, because an unsupported shader takes over that shader's parsed form. Some tests start from
 * a shader that has been read but not parsed, so its description can be edited or a registry
 * filled before it awakes. Process-wide settings such as the LOD limit, the pipeline name and the
 * sub-shader removal hook are put back at the end of the tests that change them.
 */
#include <gtest/gtest.h>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderModule.h"
#include "Runtime/Shaders/ShaderPlatformBlob.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transfer/TypeTree.h"

namespace
{
using shaderruntimetests::PassDesc;
using shaderruntimetests::SubShaderDesc;

const std::vector<SubShaderDesc> kOnePass = {SubShaderDesc{{PassDesc()}}};

class ShaderAssetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shaderruntimetests::EnsureShaderObjectModel();
        errorShader = shaderruntimetests::InstallErrorShader();
    }
    void TearDown() override
    {
        // The kept shaders may share the error shader's parsed form, so they are destroyed before
        // it is uninstalled.
        for (Shader* shader : shaders)
            DestroySingleObject(shader);
        shaderruntimetests::UninstallErrorShader();
    }
    // Returns its argument so that a creation call can be wrapped in place. A kept shader must not
    // be destroyed by the test as well.
    Shader* Keep(Shader* shader)
    {
        shaders.push_back(shader);
        return shader;
    }
    Shader* errorShader = nullptr;
    std::vector<Shader*> shaders;
};
}

TEST_F(ShaderAssetTest, UnsupportedShaderSharesTheErrorShadersForm)
{
    ASSERT_EQ(GetErrorShaderIfLoaded(), errorShader);
    ASSERT_NE(GetErrorPlaceholder(), nullptr);
    EXPECT_EQ(errorShader->GetParsedForm(), GetErrorPlaceholder());
    EXPECT_FALSE(errorShader->IsSupported()) << "the error shader's own form is the placeholder";

    shaderruntimetests::ConsoleCapture console;
    Shader* shader = Keep(shaderruntimetests::MakeLoadedShader(shaderruntimetests::kUnsupportedShaderName, kOnePass));
    EXPECT_EQ(console.Text(), "WARNING: Shader Unsupported: 'Custom/Foo' - Setting to default shader.\n");
    EXPECT_EQ(shader->GetParsedForm(), GetErrorPlaceholder());
    EXPECT_FALSE(shader->IsSupported());
    EXPECT_STREQ(shader->GetName(), "Custom/Foo");
    // Parsing releases the serialized description even when the shader ends on the placeholder.
    EXPECT_EQ(shader->GetSerializedForm(), nullptr);

    Shader* good = Keep(shaderruntimetests::MakeLoadedShader("Custom/Good", kOnePass));
    EXPECT_TRUE(good->IsSupported());
    EXPECT_NE(good->GetParsedForm(), GetErrorPlaceholder());

    // Clean-up of a shader on the placeholder leaves the placeholder intact.
    shader->MainThreadCleanup();
    EXPECT_EQ(errorShader->GetParsedForm(), GetErrorPlaceholder());
}

TEST_F(ShaderAssetTest, AwakingTwiceParsesOnceAndAnEmptyNameKeepsThePreviousOne)
{
    // The counter is compared with its earlier value, so runs left over from before this test do
    // not matter.
    int before = shaderruntimetests::BuilderRuns("Custom/Twice");
    Shader* shader = Keep(shaderruntimetests::MakeLoadedShader("Custom/Twice", kOnePass));
    shader->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(shaderruntimetests::BuilderRuns("Custom/Twice"), before + 1);

    Shader* unnamed = Keep(NewObject<Shader>());
    EXPECT_STREQ(unnamed->GetName(), "") << "a shader never parsed reports an empty name";
    // The name is set by hand first, so that parsing a description with an empty name has
    // something to overwrite if it wrongly tried to.
    unnamed->SetName("Kept");
    shaderruntimetests::FillSerializedShader(*unnamed->GetSerializedForm(), "", kOnePass);
    unnamed->Parse();
    EXPECT_STREQ(unnamed->GetName(), "Kept");
}

TEST_F(ShaderAssetTest, PendingResetAndReevaluationResetOnce)
{
    Shader* shader = Keep(shaderruntimetests::MakeLoadedShader("Custom/Pending", kOnePass));
    // A refresh of the materials gives a material whose data is shared its own copy.
    Material* material = Material::CreateMaterial(shader, 0);
    // This extra hold is what makes the data shared, so a changed pointer later reveals a refresh.
    // Each acquire in this test is paired with a Release.
    SharedMaterialData* held = material->AcquireSharedMaterialData();
    // A recognisable pass index of 3 makes the later change to -1 visible.
    GetLastSetPassRecord() = LastSetPassRecord{shader->GetInstanceID(), 3};
    Shader::ProcessPendingChanges();
    EXPECT_EQ(material->GetSharedMaterialData(), held) << "nothing queued, nothing refreshed";

    // The hook's lambda captures nothing, so it counts through a static. The explicit reset
    // matters when the test is repeated in one process.
    static int s_Removals = 0;
    s_Removals = 0;
    SetUnsupportedSubShaderRemoval([](ParsedShader&) { ++s_Removals; });
    // The same shader is queued twice for a reset and once for re-evaluation, plus a null. One
    // pass over the queues must handle it once and ignore the null.
    Shader::QueueForErrorReset(shader);
    Shader::QueueForReevaluation(shader);
    Shader::QueueForErrorReset(shader);
    Shader::QueueForErrorReset(nullptr);
    Shader::ProcessPendingChanges();
    EXPECT_FALSE(shader->IsSupported());
    EXPECT_EQ(shader->GetParsedForm(), GetErrorPlaceholder());
    // The record named a pass of the form just discarded, so the reset has to invalidate it.
    EXPECT_EQ(GetLastSetPassRecord().passIndex, -1);
    EXPECT_NE(material->GetSharedMaterialData(), held) << "the materials were refreshed";
    EXPECT_EQ(s_Removals, 1);
    held->Release();
    // Sharing the new data again re-arms the check: a second refresh would replace this pointer
    // too.
    held = material->AcquireSharedMaterialData();
    Shader::ProcessPendingChanges();
    EXPECT_EQ(material->GetSharedMaterialData(), held) << "the lists were emptied";
    held->Release();
    DestroySingleObject(material);
    SetUnsupportedSubShaderRemoval(nullptr);
    GetLastSetPassRecord() = LastSetPassRecord();
}

TEST_F(ShaderAssetTest, FallbackCyclesEndWithoutRecursion)
{
    // Registered by name; A falls back to B and B to A.
    ScriptMapper* mapper = NewObject<ScriptMapper>();
    SetManagerInContext(kScriptMapperSlot, mapper);
    Shader* a = Keep(shaderruntimetests::MakeReadShader("Custom/CycleA", kOnePass, "Custom/CycleB"));
    Shader* b = Keep(shaderruntimetests::MakeReadShader("Custom/CycleB", kOnePass, "Custom/CycleA"));
    mapper->AddShaderWithName(core::string("Custom/CycleA"), PPtr<Shader>(a));
    mapper->AddShaderWithName(core::string("Custom/CycleB"), PPtr<Shader>(b));
    // Only A is awoken here. B is parsed while A looks for its fallback, and B's own search for A
    // then meets a shader still without a parsed form, which ends the cycle.
    a->AwakeFromLoad(kDidLoadFromDisk);
    ASSERT_TRUE(a->IsSupported());
    ASSERT_TRUE(b->IsSupported());
    EXPECT_EQ(a->GetParsedForm()->GetSubShaderCount(), 2) << "A takes B's own sub-shader";
    EXPECT_EQ(b->GetParsedForm()->GetSubShaderCount(), 1) << "B found A while A was being parsed";
    // The fallback found through the registry was appended to A's references.
    EXPECT_EQ(a->GetDependencies().size(), 1u);
    SetManagerInContext(kScriptMapperSlot, nullptr);
    DestroySingleObject(mapper);
}

TEST_F(ShaderAssetTest, WrittenShaderHasItsStoredLayoutWithoutPrograms)
{
    Shader* shader = Keep(shaderruntimetests::MakeLoadedShader("Custom/Written", kOnePass));
    ASSERT_EQ(shader->GetSerializedForm(), nullptr);
    // One reference is added so that the copy read back has a dependency to count.
    shader->GetDependencies().push_back(PPtr<Shader>(errorShader));

    // A parsed shader writes an empty description rather than the one it released.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(*shader, bytes);
    Shader* back = Keep(NewObject<Shader>());
    ASSERT_TRUE(ReadObjectFromByteArray(*back, bytes));
    ASSERT_NE(back->GetSerializedForm(), nullptr);
    EXPECT_TRUE(*back->GetSerializedForm() == SerializedShader());
    EXPECT_TRUE(back->IsBaked()) << "written as 1 whatever the shader holds";
    EXPECT_EQ(back->GetDependencies().size(), 1u);
    EXPECT_TRUE(back->GetPlatformBlob().empty());

    TypeTree tree;
    GenerateObjectTypeTree(*shader, tree);
    // Joins the names of the root's direct children in order, so a renamed, added or moved field
    // changes the string. The trailing space comes from the joining.
    std::string fields;
    for (TypeTreeIterator child = tree.Root().Children(); child; child = child.Next())
        fields += std::string(child.GetName()) + " ";
    EXPECT_EQ(fields, "m_Name m_ParsedForm platforms offsets compressedLengths decompressedLengths compressedBlob m_Dependencies m_ShaderIsBaked ");
    EXPECT_STREQ(tree.Root().GetType(), "Shader");
}

TEST_F(ShaderAssetTest, QueriesOfAShaderWithoutRuntimeForm)
{
    // With no error shader there is no placeholder either, so an unsupported shader is left with a
    // null parsed form, which the queries below must tolerate.
    shaderruntimetests::UninstallErrorShader();
    CreatePersistentManager();
    LogCapture log;
    LoadErrorShader();
    // The second call must not repeat the error logged by the first.
    LoadErrorShader();
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << log.All();
    EXPECT_TRUE(log.Contains("Internal-ErrorShader.shader")) << log.All();
    shaderruntimetests::ConsoleCapture console;
    Shader* shader = Keep(shaderruntimetests::MakeLoadedShader(shaderruntimetests::kUnsupportedShaderName, kOnePass));
    EXPECT_EQ(shader->GetParsedForm(), nullptr);
    // Starting at 7 shows that the call writes 0 even when it finds no pass.
    int32_t index = 7;
    EXPECT_EQ(shader->GetShadowCasterPass(0, &index), nullptr);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(shader->GetActiveSubShaderIndex(), 0);
    EXPECT_EQ(shader->FindSubShaderWithTag(1, 1), -1);
    EXPECT_EQ(shader->GetDependency(core::string("x")), nullptr);
    shader->SetMaximumLOD(100);
    shader->AwakeFromLoad(kDidLoadFromDisk);
    // Searching from position 1 steps over the warning at the start of the text, so a hit would
    // mean a second one.
    EXPECT_EQ(console.Text().find("WARNING", 1), std::string::npos) << "nothing left to parse again";
    DestroyPersistentManager();
    // TearDown uninstalls an error shader, so one is put back for it.
    errorShader = shaderruntimetests::InstallErrorShader();
}

TEST_F(ShaderAssetTest, GlobalLimitsReselectEveryLoadedShader)
{
    // The first sub-shader needs the pipeline "Fancy" and has LOD 300; the second is untagged with
    // LOD 200. A limit of 250 rules out the first, and the shader's own limit of 400 admits it
    // again.
    Shader* shader = Keep(shaderruntimetests::MakeLoadedShader("Custom/Levels",
        {SubShaderDesc{{PassDesc()}, {{"RenderPipeline", "Fancy"}}, 300}, SubShaderDesc{{PassDesc()}, {}, 200}}));
    EXPECT_EQ(shader->GetActiveSubShaderIndex(), 1) << "no pipeline named yet";
    Shader::SetGlobalRenderPipeline(core::string("Fancy"));
    EXPECT_EQ(shader->GetActiveSubShaderIndex(), 0);
    Shader::SetGlobalMaximumLOD(250);
    EXPECT_EQ(Shader::GetGlobalMaximumLOD(), 250);
    EXPECT_EQ(shader->GetActiveSubShaderIndex(), 1);
    shader->SetMaximumLOD(400);
    EXPECT_EQ(shader->GetMaximumLOD(), 400);
    EXPECT_EQ(shader->GetActiveSubShaderIndex(), 0) << "the shader's own limit wins over the global one";
    // These limits are global and would otherwise affect shaders in later tests.
    Shader::SetGlobalMaximumLOD(kGlobalMaximumLODDefault);
    Shader::SetGlobalRenderPipeline(core::string(""));
    EXPECT_STREQ(Shader::GetGlobalRenderPipeline().c_str(), "");
}

TEST_F(ShaderAssetTest, DependenciesResolveByExactNameThroughTheReferences)
{
    Shader* target = Keep(shaderruntimetests::MakeLoadedShader("Custom/Target", kOnePass));
    Shader* source = Keep(shaderruntimetests::MakeReadShader("Custom/WithDependencies", kOnePass));
    // "Pass" names a shader in the reference list, while "Empty" has an empty target name and must
    // resolve to nothing.
    source->GetSerializedForm()->m_Dependencies.push_back(SerializedShaderDependency{core::string("Pass"), core::string("Custom/Target")});
    source->GetSerializedForm()->m_Dependencies.push_back(SerializedShaderDependency{core::string("Empty"), core::string("")});
    source->GetDependencies().push_back(PPtr<Shader>(target));
    // Written shaders are baked: names resolve among their references only.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // The source has not been parsed, so its full description is written, unlike that of a parsed
    // shader.
    WriteObjectToByteArray(*source, bytes);
    Shader* shader = Keep(NewObject<Shader>());
    ASSERT_TRUE(ReadObjectFromByteArray(*shader, bytes));
    // Reading leaves the shader unparsed, so the test runs the awake steps itself, the threaded
    // one first.
    shader->AwakeFromLoadThreaded();
    shader->AwakeFromLoad(kDidLoadFromDisk);
    ASSERT_TRUE(shader->IsBaked());
    EXPECT_EQ(shader->GetDependency(core::string("Pass")), target);
    EXPECT_EQ(shader->GetDependency(core::string("pass")), nullptr) << "names match exactly";
    EXPECT_EQ(shader->GetDependency(core::string("Empty")), nullptr);
    EXPECT_EQ(shader->GetDependency(core::string("Missing")), nullptr);
}

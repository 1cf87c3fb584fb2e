// A material's runtime data: saved values against the shader's declared properties, copy on write
// of held snapshots, values of absent properties and the content checksum.
#include <gtest/gtest.h>
#include <cstring>
#include <thread>
#include <vector>
#include <zlib.h>
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Testing/Shaders/MaterialTestSupport.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
using materialtests::DeclaredProperties;
using materialtests::Name;

class MaterialTest : public materialtests::MaterialFixture
{
protected:
    float SheetFloat(Material& material, const char* name)
    {
        const ShaderPropertySheet& sheet = material.GetSharedMaterialData()->m_Properties;
        const int32_t index = sheet.Find(Name(name), kShaderPropFloat);
        return index >= 0 ? sheet.GetFloatAt(index) : -1.0f;
    }
};

// The lists hold floats, colours and textures in that order. The two sets share no name, so going
// from one shader to the other makes every declared property of the first absent.
const DeclaredProperties kGlossy = {{{"_Glossiness", 0.5f}}, {{"_Color", Vector4f(1, 0, 0, 1)}}, {"_MainTex"}};
const DeclaredProperties kPlain = {{{"_Cutoff", 0.25f}}, {}, {}};

// A material keeps values in two places: the saved properties, which outlast a shader change, and
// the sheet of its runtime record, which is rebuilt for the shader in use. The test follows one
// float through both, from glossy to plain and back.
TEST_F(MaterialTest, SavedValuesSurviveShaderChanges)
{
    Shader* glossy = MakeShader("Test/Glossy", kGlossy);
    Shader* plain = MakeShader("Test/Plain", kPlain);
    Material* material = MakeMaterial(glossy);
    EXPECT_STREQ(material->GetName(), "Test/Glossy");
    // Building for a shader fills the saved properties with its declared defaults, so the entry
    // exists before anything was set.
    ASSERT_EQ(material->GetSavedProperties().m_Floats.count(Name("_Glossiness")), 1u);
    EXPECT_EQ(material->GetSavedProperties().m_Floats.at(Name("_Glossiness")), 0.5f);

    material->SetFloat(Name("_Glossiness"), 0.8f);
    EXPECT_EQ(material->GetFloat(Name("_Glossiness")), 0.8f);
    EXPECT_EQ(material->GetSavedProperties().m_Floats.at(Name("_Glossiness")), 0.8f);

    // The write reaches the sheet whether or not the shader declares the name; the saved map takes
    // declared names only. That is why the value is lost once the sheet is rebuilt.
    material->SetFloat(Name("_Undeclared"), 3.0f);
    EXPECT_EQ(material->GetFloat(Name("_Undeclared")), 3.0f) << "the sheet takes it";
    EXPECT_EQ(material->GetSavedProperties().m_Floats.count(Name("_Undeclared")), 0u) << "but it is not saved";

    // These settings are made before the change of shader to show which of them outlast it: the
    // queue and the RenderType override are dropped, the other tag and the keyword stay.
    material->SetCustomRenderQueue(3000);
    material->SetOverrideTag("RenderType", "Opaque");
    material->SetOverrideTag("Other", "Kept");
    material->EnableKeyword("MATERIAL_TEST_KEYWORD");
    material->SetShader(plain);
    EXPECT_FALSE(material->HasProperty(Name("_Undeclared"))) << "gone at the rebuild";
    EXPECT_FALSE(material->HasProperty(Name("_Glossiness")));
    EXPECT_EQ(material->GetFloat(Name("_Cutoff")), 0.25f);
    EXPECT_EQ(material->GetSavedProperties().m_Floats.at(Name("_Glossiness")), 0.8f) << "kept for names the shader lacks";
    // -1 stands for no override.
    EXPECT_EQ(material->GetCustomRenderQueue(), -1);
    EXPECT_EQ(material->GetTag("RenderType", false, "none"), "none");
    EXPECT_EQ(material->GetTag("Other", false, "none"), "Kept");
    EXPECT_TRUE(material->IsKeywordEnabled("MATERIAL_TEST_KEYWORD"));

    // The declared default is 0.5, so reading 0.8 shows that the saved value wins over the default
    // when the sheet is rebuilt.
    material->SetShader(glossy);
    EXPECT_EQ(material->GetFloat(Name("_Glossiness")), 0.8f) << "restored from the saved value";
}

TEST_F(MaterialTest, HeldSnapshotKeepsItsValuesWhileTheMaterialCopies)
{
    Material* material = MakeMaterial(MakeShader("Test/Glossy", kGlossy));
    SharedMaterialData* held = material->AcquireSharedMaterialData();
    ASSERT_NE(held, nullptr);
    // One reference is the material's own, the other belongs to the holder.
    EXPECT_EQ(held->GetRefCount(), 2);

    // With a count of 2 the write may not touch the record. The material copies it, changes the
    // copy and gives up its reference to the old one, so both records end with a count of 1.
    material->SetColor(Name("_Color"), Vector4f(0, 1, 0, 1));
    EXPECT_NE(material->GetSharedMaterialData(), held) << "the write met a shared record and copied it";
    // The held record is read through its own sheet, since the material now answers from the copy.
    // Colours sit in the sheet as vectors, hence the vector type in the lookup.
    const int32_t index = held->m_Properties.Find(Name("_Color"), kShaderPropVector);
    ASSERT_GE(index, 0);
    EXPECT_EQ(held->m_Properties.GetVectorAt(index).x, 1.0f) << "the snapshot keeps red";
    EXPECT_EQ(material->GetColor(Name("_Color")).y, 1.0f);
    EXPECT_EQ(held->GetRefCount(), 1) << "the material let go of the old record";
    EXPECT_EQ(material->GetSharedMaterialData()->GetRefCount(), 1);
    // This is the last reference to the old record; the pointer must not be used after it.
    held->Release();

    SharedMaterialData* current = material->GetSharedMaterialData();
    material->SetColor(Name("_Color"), Vector4f(0, 0, 1, 1));
    EXPECT_EQ(material->GetSharedMaterialData(), current) << "an unshared record is written in place";
}

TEST_F(MaterialTest, AbsentPropertiesReadAsNeutralValues)
{
    Material* material = MakeMaterial(MakeShader("Test/Plain", kPlain));
    Matrix4x4f matrix;
    // Cleared first, so that an identity afterwards can only have come from GetMatrix and not from
    // what the matrix held before.
    std::memset(&matrix, 0, sizeof(matrix));
    material->GetMatrix(Name("_Absent"), matrix);
    EXPECT_TRUE(matrix.IsIdentity());
    const Vector4f color = material->GetColor(Name("_Absent"));
    EXPECT_EQ(color.x + color.y + color.z + color.w, 0.0f);
    EXPECT_EQ(material->GetFloat(Name("_Absent")), 0.0f);
    // Scale sits in x and y, offset in z and w. Scale 1 with offset 0 leaves texture coordinates
    // unchanged, which makes it the neutral value here instead of four zeros.
    const Vector4f st = material->GetTextureScaleAndOffset(Name("_Absent"));
    EXPECT_EQ(st.x, 1.0f);
    EXPECT_EQ(st.y, 1.0f);
    EXPECT_EQ(st.z, 0.0f);
    EXPECT_EQ(st.w, 0.0f);
    EXPECT_EQ(material->GetTexture(Name("_Absent")), nullptr);
}

TEST_F(MaterialTest, TextureScaleAndOffsetReachSheetAndSavedEntry)
{
    Material* material = MakeMaterial(MakeShader("Test/Glossy", kGlossy));
    const float scale[2] = {2.0f, 3.0f};
    const float offset[2] = {0.5f, 0.25f};
    // The two pairs are packed into one vector (2, 3, 0.5, 0.25) in the sheet, while the saved
    // entry keeps them as separate arrays.
    material->SetTextureScaleAndOffset(Name("_MainTex"), scale, offset);
    const Vector4f st = material->GetTextureScaleAndOffset(Name("_MainTex"));
    EXPECT_EQ(st.x, 2.0f);
    EXPECT_EQ(st.w, 0.25f);
    // A reference into the saved map, not a copy, so the last check sees the component write below
    // without another lookup.
    const TovanTexEnv& saved = material->GetSavedProperties().m_TexEnvs.at(Name("_MainTex"));
    EXPECT_EQ(saved.m_Scale[1], 3.0f);
    EXPECT_EQ(saved.m_Offset[0], 0.5f);
    // Component 3 is w, the y offset; in the saved entry it lands in m_Offset[1].
    material->SetTextureScaleOrOffsetComponent(Name("_MainTex"), 3, 0.75f);
    EXPECT_EQ(material->GetTextureScaleAndOffset(Name("_MainTex")).w, 0.75f);
    EXPECT_EQ(saved.m_Offset[1], 0.75f);
}

// Textures of this test are test objects standing in for the texture class of a higher area;
// the hooks are the only place that knows.
const SavedTextureHooks kTestTextureHooks = {
    [](InstanceID id) -> const Texture* {
        // An id may lead to no object or to one of another class; both give null, so the cast is
        // reached only for a test texture. The result is really an Object address and must not be
        // used as a Texture, only handed back to the second hook.
        Object* object = PPtr<Object>::FromInstanceID(id).Get();
        return object != nullptr && object->Is<testclasses::TestTexture>() ? reinterpret_cast<const Texture*>(object) : nullptr;
    },
    [](const Texture& texture) { return reinterpret_cast<const Object&>(texture).GetInstanceID(); },
};

TEST_F(MaterialTest, SavedTexturesGoThroughTheTextureHooks)
{
    Material* material = MakeMaterial(MakeShader("Test/Glossy", kGlossy));
    testclasses::TestTexture2D* object = NewObject<testclasses::TestTexture2D>();
    // Going through Object first fixes which address is passed on: the hooks cast back to Object,
    // and reinterpret_cast adjusts nothing for base classes.
    Texture* texture = reinterpret_cast<Texture*>(static_cast<Object*>(object));
    // Without hooks the texture's instance id cannot be found out, so the saved reference stays
    // empty.
    material->SetTexture(Name("_MainTex"), texture);
    EXPECT_EQ(material->GetSavedProperties().m_TexEnvs.at(Name("_MainTex")).m_Texture.GetInstanceID(), kInstanceIDNone) << "no hooks: no texture";

    // With the hooks in place the same call can save the texture's id, and GetTexture can lead
    // from the material back to the same pointer.
    SetSavedTextureHooks(&kTestTextureHooks);
    material->SetTexture(Name("_MainTex"), texture);
    EXPECT_EQ(material->GetSavedProperties().m_TexEnvs.at(Name("_MainTex")).m_Texture.GetInstanceID(), object->GetInstanceID());
    EXPECT_EQ(material->GetTexture(Name("_MainTex")), texture);
    material->SetTexture(Name("_MainTex"), nullptr);
    EXPECT_EQ(material->GetTexture(Name("_MainTex")), nullptr);
    // The hooks are set for the whole process, so they are withdrawn before the test ends. The
    // material has already let go of the texture, which can then be destroyed.
    SetSavedTextureHooks(nullptr);
    DestroySingleObject(object);
}

// zlib's CRC-32 over the documented feed: shader id, the four keyword words, then each saved map
// in id order with its name ids and values.
uint32_t ExpectedCRC(const Material& material)
{
    std::vector<uint8_t> feed;
    // Appends raw bytes in memory order, without separators or lengths. A field left out, added or
    // moved therefore changes the checksum.
    auto put = [&feed](const void* data, size_t size) { feed.insert(feed.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size); };
    const InstanceID shader = material.GetShaderInstanceID();
    put(&shader, 4);
    // Four words of 8 bytes make the 32 bytes.
    put(material.GetSharedMaterialData()->m_Keywords, 32);
    // Each texture entry adds 24 bytes: name id, scale, offset and then the texture's id. The
    // stored form of a material puts the texture first, so the two orders must not be mixed up.
    for (const auto& entry : material.GetSavedProperties().m_TexEnvs)
    {
        const InstanceID texture = entry.second.m_Texture.GetInstanceID();
        put(&entry.first.index, 4);
        put(entry.second.m_Scale, 8);
        put(entry.second.m_Offset, 8);
        put(&texture, 4);
    }
    for (const auto& entry : material.GetSavedProperties().m_Floats)
    {
        put(&entry.first.index, 4);
        put(&entry.second, 4);
    }
    for (const auto& entry : material.GetSavedProperties().m_Colors)
    {
        // A colour entry adds 20 bytes, the name id and four floats. With one texture, one float
        // and one colour the whole feed is 4 + 32 + 24 + 8 + 20 = 88 bytes.
        put(&entry.first.index, 4);
        put(&entry.second, 16);
    }
    return uint32_t(crc32(0, feed.data(), uInt(feed.size())));
}

TEST_F(MaterialTest, ChecksumFollowsSavedValuesNotTheQueue)
{
    Material* material = MakeMaterial(MakeShader("Test/Glossy", kGlossy));
    // An enabled keyword makes the keyword words differ from all zeros, so their place in the feed
    // matters to the comparison.
    material->EnableKeyword("MATERIAL_CRC_KEYWORD");
    const uint32_t crc = material->ComputeCRC();
    EXPECT_EQ(crc, ExpectedCRC(*material));
    // The queue is no part of the feed, so a new one must leave the checksum as it was.
    material->SetCustomRenderQueue(2450);
    EXPECT_EQ(material->ComputeCRC(), crc);
    const float scale[2] = {4.0f, 1.0f};
    const float offset[2] = {0.0f, 0.0f};
    // Only the x scale differs from the neutral (1, 1, 0, 0), which is enough to change the sum.
    // Comparing with ExpectedCRC again shows that it changed to the right value and not just to
    // another one.
    material->SetTextureScaleAndOffset(Name("_MainTex"), scale, offset);
    EXPECT_NE(material->ComputeCRC(), crc);
    EXPECT_EQ(material->ComputeCRC(), ExpectedCRC(*material));
}

TEST_F(MaterialTest, NoShaderBuildsFromTheErrorShader)
{
    // No shader is assigned at any point. Waking the material still has to give it a built record,
    // and it uses the error shader for that.
    Material* material = Keep(NewObject<Material>());
    material->Reset();
    material->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    EXPECT_EQ(material->GetShader(), errorShader);
    ASSERT_NE(material->GetSharedMaterialData(), nullptr);
    EXPECT_TRUE(material->GetSharedMaterialData()->HasFlag(kMaterialDataBuilt));
    EXPECT_EQ(material->GetSharedMaterialData()->m_BuiltForShader, errorShader);
}

TEST_F(MaterialTest, JobThreadsOnlyGetBuiltCurrentData)
{
    Material* material = Keep(NewObject<Material>());
    EXPECT_EQ(material->TryAcquireBuiltSharedData(), nullptr) << "no runtime data yet";
    // Assigning a shader builds the record, so the next attempt succeeds and returns a reference
    // that the caller has to release.
    material->SetShader(MakeShader("Test/Glossy", kGlossy));
    SharedMaterialData* data = material->TryAcquireBuiltSharedData();
    ASSERT_NE(data, nullptr);
    data->Release();
    // The keyword change marks the states stale. TryAcquireBuiltSharedData never rebuilds, so it
    // gives null, whereas AcquireSharedMaterialData below brings the record up to date first.
    material->EnableKeyword("MATERIAL_STALE_KEYWORD");
    EXPECT_EQ(material->TryAcquireBuiltSharedData(), nullptr) << "stale keys wait for the main thread";
    SharedMaterialData* acquired = material->AcquireSharedMaterialData();
    EXPECT_FALSE(acquired->HasFlag(kMaterialDataStatesStale));
    acquired->Release();
}

TEST_F(MaterialTest, AMaterialMadeDuringRenderPreparationIsNoEditOfOne)
{
    // The first blit of a frame, say, makes its material while rendering is being prepared.
    Shader* shader = MakeShader("Test/Glossy", kGlossy);
    Material* existing = MakeMaterial(shader);
    LogCapture log;
    BeginMaterialRenderPreparation();
    // Creating and copying both fill in the new material's values while preparation runs. Those
    // first writes must not be reported as edits.
    Material* made = Material::CreateMaterial(shader, 0);
    Material* copied = Material::CreateMaterialCopy(*existing, 0);
    EXPECT_EQ(log.CountOfType(kLogTypeAssert), 0u) << log.All();
    // Once made, it is a material like any other.
    made->SetFloat(Name("_Glossiness"), 0.25f);
    // At least one, because a single edit may be reported from more than one place.
    EXPECT_GE(log.Count("A material was edited while rendering was being prepared"), 1u) << log.All();
    EndMaterialRenderPreparation();
    // These two were created directly and not through MakeMaterial, so the test destroys them
    // itself.
    DestroySingleObject(made);
    DestroySingleObject(copied);
}

TEST_F(MaterialTest, JobThreadSnapshotsBelongToRenderPreparation)
{
    Material* material = MakeMaterial(MakeShader("Test/Glossy", kGlossy));
    // Takes a snapshot on a real second thread and tells whether there was one. The reference is
    // released on the calling thread.
    auto acquireOnJobThread = [material] {
        SharedMaterialData* data = nullptr;
        std::thread job([&data, material] { data = material->TryAcquireBuiltSharedData(); });
        // Joining comes before data is read: until then the other thread may still be writing it.
        job.join();
        if (data != nullptr)
            data->Release();
        return data != nullptr;
    };
    LogCapture log;
    BeginMaterialRenderPreparation();
    EXPECT_TRUE(acquireOnJobThread());
    EXPECT_EQ(log.CountOfType(kLogTypeAssert), 0u) << log.All();
    // Taking a snapshot during preparation is allowed, but changing the material then is reported,
    // since jobs may be reading its data.
    material->SetFloat(Name("_Glossiness"), 0.25f);
    EXPECT_GE(log.Count("A material was edited while rendering was being prepared"), 1u) << log.All();
    EndMaterialRenderPreparation();

    // Cleared so that the count below covers just the snapshot taken after preparation has ended.
    // That one is still handed out, but reported once.
    log.Clear();
    EXPECT_TRUE(acquireOnJobThread());
    EXPECT_EQ(log.Count("Material data was taken on a job thread outside render preparation"), 1u) << log.All();
}

TEST_F(MaterialTest, DestroyedShaderIsReplacedByTheErrorShader)
{
    Shader* glossy = MakeShader("Test/Glossy", kGlossy);
    Material* material = MakeMaterial(glossy);
    ASSERT_EQ(material->GetSharedMaterialData()->m_BuiltForShader, glossy);
    // The list must forget the shader before it is destroyed by hand, or it would keep a pointer
    // to a dead object.
    shaders.clear();
    // The material is not told anything here. Destroying the shader must itself move the record
    // over to the error shader, so that it holds no pointer to the old one.
    DestroySingleObject(glossy);
    EXPECT_EQ(material->GetSharedMaterialData()->m_BuiltForShader, errorShader);
}

// A shader from its stored description through the engine's builder: a float that a pass's depth
// writes read, another that no state reads, and a colour.
Shader* BuildStoredShader(std::vector<Shader*>& shaders)
{
    // Without a builder set, the engine's own one turns the stored description into passes. That
    // gives real pass states, which the state tests below depend on.
    SetParsedShaderBuilder(nullptr);
    Shader* shader = NewObject<Shader>();
    // Listed in the caller's vector, the fixture's list of shaders.
    shaders.push_back(shader);
    SerializedShader& serialized = *shader->GetSerializedForm();
    serialized.m_Name = "Test/Stored";
    const dynamic_array<core::string> none(kMemShader);
    serialized.m_PropInfo.AddFloat("_ZWrite", "Depth write", none, 1.0f);
    serialized.m_PropInfo.AddRange("_Glossiness", "Smoothness", none, 0.5f, 0.0f, 1.0f);
    serialized.m_PropInfo.AddColor("_Color", "Tint", none, 0.25f, 0.5f, 0.75f, 1.0f);
    SerializedPass& pass = serialized.m_SubShaders.emplace_back().m_Passes.emplace_back();
    pass.m_State.m_Name = "P";
    // Naming a property makes the depth-write state take its value from the material instead of a
    // constant; this is what ties _ZWrite to the state key.
    pass.m_State.zWrite.name = Name("_ZWrite");
    // The mask has one bit per program kind. Both kinds named here also get a sub-program below,
    // so mask and programs agree.
    pass.m_ProgramMask = (1u << kShaderProgramVertex) | (1u << kShaderProgramFragment);
    pass.m_Programs[kShaderProgramVertex].m_SubPrograms.emplace_back();
    pass.m_Programs[kShaderProgramFragment].m_SubPrograms.emplace_back();
    // The threaded half of loading comes before the main-thread half, as in a load from disk.
    shader->AwakeFromLoadThreaded();
    shader->AwakeFromLoad(kDidLoadFromDisk);
    shaderruntimetests::EnsureShaderObjectModel();   // the test builder again for later shaders
    return shader;
}

TEST_F(MaterialTest, WritesOfStatePropertiesMakeTheKeysStale)
{
    Shader* shader = BuildStoredShader(shaders);
    ASSERT_NE(shader->GetParsedForm(), nullptr);
    Material* material = MakeMaterial(shader);
    EXPECT_EQ(material->GetSavedProperties().m_Floats.at(Name("_Glossiness")), 0.5f);
    EXPECT_EQ(material->GetColor(Name("_Color")).y, 0.5f);
    EXPECT_FALSE(material->GetSharedMaterialData()->HasFlag(kMaterialDataStatesStale));
    // Kept as a plain number, because the record it comes from changes later.
    const int32_t key = material->GetSharedMaterialData()->m_StateKey;
    // The cache belongs to the shader's pass and not to the material, so this reference stays good
    // while the material's record is rebuilt.
    const PassStateObjectCache& cache = shader->GetParsedForm()->GetSubShader(0).GetPass(0)->m_State.GetStateObjectCache();
    const size_t entries = cache.Size();

    // _Glossiness feeds no state, so writing it must not cost a rebuild of the keys.
    material->SetFloat(Name("_Glossiness"), 0.9f);
    EXPECT_FALSE(material->GetSharedMaterialData()->HasFlag(kMaterialDataStatesStale)) << "no state reads it";
    material->SetFloat(Name("_ZWrite"), 0.0f);
    EXPECT_TRUE(material->GetSharedMaterialData()->HasFlag(kMaterialDataStatesStale));
    // Acquiring works out the key for depth write 0 and adds the state for it to the pass, which
    // makes one entry more than with the declared value 1 alone.
    SharedMaterialData* data = material->AcquireSharedMaterialData();
    EXPECT_NE(data->m_StateKey, key) << "a new depth-write value selects another state";
    EXPECT_NE(shader->GetParsedForm()->GetSubShader(0).GetPass(0)->m_State.GetStateObjectCache().Find(data->m_StateKey), nullptr)
        << "the pass holds a state for the new key";
    data->Release();
    EXPECT_EQ(cache.Size(), entries + 1);
    // The value goes to 1 and back to 0. Both have an entry by now, so the rebuild finds its key
    // in the cache and the size stays at entries + 1.
    material->SetFloat(Name("_ZWrite"), 1.0f);
    material->SetFloat(Name("_ZWrite"), 0.0f);
    material->AcquireSharedMaterialData()->Release();
    EXPECT_EQ(cache.Size(), entries + 1) << "a rebuild with known values adds no entry";
}

// Cached pass applications hold the values of their time: every kind of write lets them go, in
// place when the record is the material's alone.
TEST_F(MaterialTest, EveryPropertyWriteReleasesTheCachedPassStates)
{
    Shader* shader = BuildStoredShader(shaders);
    ASSERT_NE(shader->GetParsedForm(), nullptr);
    Material* material = MakeMaterial(shader);
    ShaderPass* pass = shader->GetParsedForm()->GetSubShader(0).GetPass(0);
    // One row for each kind of write. The lambdas capture nothing, so they convert to plain
    // function pointers. _Basis and _Weights are not declared by the shader, so writes of
    // undeclared names are covered too.
    const struct
    {
        const char* what;
        void (*write)(Material&);
    } writes[] = {
        {"SetFloat", [](Material& m) { m.SetFloat(Name("_Glossiness"), 0.75f); }},
        {"SetVector", [](Material& m) { m.SetVector(Name("_Color"), Vector4f(0, 1, 0, 1)); }},
        {"SetVectorComponent", [](Material& m) { m.SetVectorComponent(Name("_Color"), 2, 0.5f); }},
        {"SetMatrix", [](Material& m) { Matrix4x4f basis; m.SetMatrix(Name("_Basis"), basis.SetIdentity()); }},
        {"SetFloatArray", [](Material& m) { const float weights[4] = {1, 2, 3, 4}; m.SetFloatArray(Name("_Weights"), weights, 4); }},
    };
    SharedMaterialData* const record = material->GetSharedMaterialData();
    for (const auto& write : writes)
    {
        // Asking for the pass's cache creates an entry. It has to be made anew in each round,
        // because the write before has just released it.
        material->GetSharedMaterialData()->GetPassStateCache(pass);
        ASSERT_EQ(material->GetSharedMaterialData()->GetCachedPassCount(), 1);
        write.write(*material);
        EXPECT_EQ(material->GetSharedMaterialData()->GetCachedPassCount(), 0) << write.what;
        EXPECT_EQ(material->GetSharedMaterialData(), record) << write.what << " of an unshared record writes it in place";
    }
}

TEST_F(MaterialTest, GammaColoursAreSavedInGammaAndRenderedLinear)
{
    // Set before the material is built, since the conversion from gamma to linear already happens
    // when the declared colours enter the sheet.
    SetActiveColorSpaceQuery([] { return int32_t(kLinearColorSpace); });
    Material* material = MakeMaterial(BuildStoredShader(shaders));
    EXPECT_NEAR(material->GetSavedProperties().m_Colors.at(Name("_Color")).r, 0.25f, 1e-5f) << "saved in gamma space, as declared";
    EXPECT_NEAR(material->GetColor(Name("_Color")).x, 0.25f, 1e-5f) << "read back in gamma space";
    // The reference stays good through the write below, because the record is not shared and is
    // written in place.
    const ShaderPropertySheet& sheet = material->GetSharedMaterialData()->m_Properties;
    // The sRGB curve takes 0.25 to ((0.25 + 0.055) / 1.055)^2.4, about 0.0509; in the same way 0.5
    // becomes about 0.2140 below.
    EXPECT_NEAR(sheet.GetVectorAt(sheet.Find(Name("_Color"), kShaderPropVector)).x, 0.0508761f, 1e-5f) << "rendered linear";

    material->SetColor(Name("_Color"), Vector4f(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_EQ(material->GetSavedProperties().m_Colors.at(Name("_Color")).r, 0.5f);
    EXPECT_NEAR(sheet.GetVectorAt(sheet.Find(Name("_Color"), kShaderPropVector)).x, 0.2140411f, 1e-5f) << "the gamma flag stays in force";
    // The query holds for the whole process; left in place it would make later tests run in linear
    // space.
    SetActiveColorSpaceQuery(nullptr);
}

TEST_F(MaterialTest, MainThreadCleanupLeavesHoldersAnUnbuiltRecord)
{
    Material* material = MakeMaterial(MakeShader("Test/Glossy", kGlossy));
    SharedMaterialData* held = material->AcquireSharedMaterialData();
    // As with shaders, the list drops its pointer before the object is destroyed by hand.
    materials.clear();
    DestroySingleObject(material);
    // The record outlives the material because of the held reference. It is marked as not built,
    // so a holder can tell that its contents are no longer to be used.
    EXPECT_FALSE(held->HasFlag(kMaterialDataBuilt));
    EXPECT_EQ(held->GetRefCount(), 1);
    held->Release();
}
}

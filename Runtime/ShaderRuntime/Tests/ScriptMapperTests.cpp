/*
 * Checks how the shader registry resolves names: which of several shaders with one name wins, how
 * old built-in names lead to current ones, and how foreign entries are passed over. The fixture
 * gives each test a fresh mapper, installed in the manager context, and destroys it along with the
 * objects collected during the test. FindReferencedShader takes no mapper and reaches the registry
 * through that context slot, so the mapper has to be installed first. Later tests pin the bytes
 * the mapper writes and reads, and check that lookups follow remapped references.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Objects/TextAsset.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transfer/RemapPPtrTransfer.h"

namespace
{
using shaderruntimetests::PassDesc;
using shaderruntimetests::SubShaderDesc;

const uint32_t kHiddenAndUnsaved = 61;

class ScriptMapperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shaderruntimetests::EnsureShaderObjectModel();
        mapper = NewObject<ScriptMapper>();
        SetManagerInContext(kScriptMapperSlot, mapper);
    }
    void TearDown() override
    {
        // The slot is emptied first so nothing finds a dying mapper. The mapper then goes before
        // the shaders its entries refer to.
        SetManagerInContext(kScriptMapperSlot, nullptr);
        DestroySingleObject(mapper);
        for (Object* object : objects)
            DestroySingleObject(object);
    }
    // Creates the shader and collects it for teardown but does not register it. The name it
    // carries and the name it is registered under can therefore differ.
    Shader* Named(const char* name, uint32_t hideFlags = 0)
    {
        Shader* shader = shaderruntimetests::MakeLoadedShader(name, {SubShaderDesc{{PassDesc()}}});
        shader->SetHideFlags(hideFlags);
        objects.push_back(shader);
        return shader;
    }
    // Goes through the instance ID rather than a typed pointer, so a test can also register an
    // object that is not a shader.
    void Add(const char* name, Object* object) { mapper->AddShaderWithName(core::string(name), PPtr<Shader>::FromInstanceID(object->GetInstanceID())); }
    Shader* Find(const char* name) { return mapper->FindShader(core::string(name)); }
    ScriptMapper* mapper = nullptr;
    std::vector<Object*> objects;
};
}

TEST_F(ScriptMapperTest, OrdinaryShadersWinOverHiddenOnesOfTheSameName)
{
    Shader* hidden = Named("X", kHiddenAndUnsaved);
    Shader* ordinary = Named("X");
    Add("X", hidden);
    Add("X", ordinary);
    EXPECT_EQ(Find("X"), ordinary);

    Shader* ordinaryFirst = Named("Y");
    Shader* hiddenLater = Named("Y", kHiddenAndUnsaved);
    Add("Y", ordinaryFirst);
    Add("Y", hiddenLater);
    EXPECT_EQ(Find("Y"), ordinaryFirst);

    Shader* hiddenA = Named("Z", kHiddenAndUnsaved);
    Shader* hiddenB = Named("Z", kHiddenAndUnsaved);
    Add("Z", hiddenA);
    Add("Z", hiddenB);
    EXPECT_EQ(Find("Z"), hiddenA) << "all hidden: the first";

    // Among ordinary shaders the one registered second is expected, the reverse of the all-hidden
    // case above, where the first one registered is.
    Shader* later = Named("W");
    Shader* earlier = Named("W");
    Add("W", later);
    Add("W", earlier);
    EXPECT_EQ(Find("W"), earlier) << "two ordinary shaders: the one added later";
}

TEST_F(ScriptMapperTest, OldBuiltinNamesFindTheirReplacements)
{
    Shader* skybox = Named("Skybox/6 Sided");
    Shader* specular = Named("Legacy Shaders/Specular");
    Shader* diffuse = Named("Legacy Shaders/Diffuse");
    Shader* ownDiffuse = Named("Diffuse Fast");
    Add("Skybox/6 Sided", skybox);
    Add("Legacy Shaders/Specular", specular);
    Add("Legacy Shaders/Diffuse", diffuse);
    Add("Diffuse Fast", ownDiffuse);
    EXPECT_EQ(Find("RenderFX/Skybox"), skybox);
    // The leading space belongs to the old name. Without it, as the next check shows, no
    // replacement is found.
    EXPECT_EQ(Find(" Glossy"), specular);
    EXPECT_EQ(Find("Glossy"), nullptr);
    EXPECT_EQ(Find("Diffuse"), diffuse);
    EXPECT_EQ(Find("Diffuse Fast"), ownDiffuse) << "a registered name is never renamed";
    EXPECT_EQ(Find("Nothing"), nullptr);
    // The rename table is asked directly here because the replacement name is not registered in
    // this test. The table matches case, so "diffuse" has no entry.
    EXPECT_STREQ(GetLegacyShaderRename("Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass"), "Nature/Terrain/Diffuse");
    EXPECT_EQ(GetLegacyShaderRename("diffuse"), nullptr);
}

TEST_F(ScriptMapperTest, EntriesThatAreNotShadersAreSkippedWithAWarning)
{
    TextAsset* text = NewObject<TextAsset>();
    objects.push_back(text);
    Shader* shader = Named("M");
    Add("M", shader);
    Add("M", text);
    // Capture starts after the registrations, so the single warning counted comes from the lookup.
    LogCapture log;
    EXPECT_EQ(Find("M"), shader);
    EXPECT_EQ(log.CountOfType(kLogTypeWarning), 1u) << log.All();
    EXPECT_TRUE(log.Contains("TextAsset")) << log.All();

    // The same rule for a plain reference list: the text asset in front is passed over and the
    // shader behind it is found.
    dynamic_array<PPtr<Shader>> references(kMemShader);
    references.push_back(PPtr<Shader>::FromInstanceID(text->GetInstanceID()));
    references.push_back(PPtr<Shader>(shader));
    EXPECT_EQ(FindReferencedShader(core::string("M"), references, true), shader);
}

TEST_F(ScriptMapperTest, ReferencedShadersByListOrByRegistry)
{
    dynamic_array<PPtr<Shader>> references(kMemShader);
    Shader* diffuse = Named("Legacy Shaders/Diffuse");
    Add("Legacy Shaders/Diffuse", diffuse);
    EXPECT_EQ(FindReferencedShader(core::string("Legacy Shaders/Diffuse"), references, true), nullptr) << "empty list, registry not asked";

    // With the last argument false the registry may be asked. The shader it finds is appended to
    // the list, which is why the later lookups limited to the list succeed.
    EXPECT_EQ(FindReferencedShader(core::string("Legacy Shaders/Diffuse"), references, false), diffuse);
    ASSERT_EQ(references.size(), 1u);
    EXPECT_EQ(FindReferencedShader(core::string("Legacy Shaders/Diffuse"), references, false), diffuse);
    EXPECT_EQ(references.size(), 1u) << "appended once";

    EXPECT_EQ(FindReferencedShader(core::string("Diffuse"), references, true), diffuse) << "the old name through the list";
    EXPECT_EQ(FindReferencedShader(core::string("Other"), references, true), nullptr);
}

TEST_F(ScriptMapperTest, AddingAgainMovesAShaderToItsNewName)
{
    Shader* shader = Named("Old");
    Add("Old", shader);
    // A shader has one entry in the object map, so registering it again replaces "Old" and both
    // maps stay at size 1.
    Add("New", shader);
    EXPECT_EQ(Find("Old"), nullptr);
    EXPECT_EQ(Find("New"), shader);
    EXPECT_EQ(mapper->GetShaders().m_ObjectToName.size(), 1u);
    EXPECT_EQ(mapper->GetShaders().m_NameToObject.size(), 1u);
    mapper->AddShader(*shader);
    EXPECT_EQ(Find("Old"), shader) << "under its own name";
}

TEST_F(ScriptMapperTest, StoredFormAndTheSkippedRegistry)
{
    Shader* shader = Named("Stored");
    Add("Stored", shader);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(*mapper, bytes, kDontReadObjectsFromDiskBeforeWriting);
    EXPECT_EQ(bytes.size(), 1u) << "bit 25 without preloading writes only the flag";

    mapper->SetPreloadShaders(true);
    WriteObjectToByteArray(*mapper, bytes, kDontReadObjectsFromDiskBeforeWriting);
    // Count, file id, path id, name length, "Stored" padded to 8, the flag.
    ASSERT_EQ(bytes.size(), 4u + 4 + 8 + 4 + 8 + 1);
    // Offsets in the 29 bytes: count at 0, file ID at 4, path ID at 8, name length at 16, text at
    // 20 and the flag at 28.
    int32_t count, fileID, length;
    memcpy(&count, bytes.data(), 4);
    memcpy(&fileID, bytes.data() + 4, 4);
    memcpy(&length, bytes.data() + 16, 4);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(fileID, shader->GetInstanceID());
    EXPECT_EQ(length, 6);
    EXPECT_EQ(bytes[bytes.size() - 1], 1);

    // Two entries of one shader: the first name stays.
    Shader* other = Named("Other");
    // Appends the low byte first, so 3 becomes 3, 0, 0, 0. The unsigned cast keeps the shifts well
    // defined for negative instance IDs.
    auto word = [](dynamic_array<uint8_t>& out, int32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    };
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    word(stored, 3);
    for (auto entry : {std::make_pair(other->GetInstanceID(), "Kept"), std::make_pair(other->GetInstanceID(), "Lost"), std::make_pair(shader->GetInstanceID(), "Stored")})
    {
        // The instance ID serves as file ID, and the two zero words after it form the 8-byte path
        // ID.
        word(stored, entry.first);
        word(stored, 0);
        word(stored, 0);
        word(stored, int32_t(std::strlen(entry.second)));
        for (const char* c = entry.second; *c; ++c)
            stored.push_back(uint8_t(*c));
        // Padding is measured on the whole buffer, which works because every entry starts on a
        // multiple of 4. "Kept" needs none; "Stored" gets two zero bytes.
        while (stored.size() % 4 != 0)
            stored.push_back(0);
    }
    stored.push_back(0);
    ScriptMapper* read = NewObject<ScriptMapper>();
    objects.push_back(read);
    ASSERT_TRUE(ReadObjectFromByteArray(*read, stored));
    // Three stored entries for two shaders leave two. Reading keeps a shader's first name, whereas
    // AddShaderWithName replaces it with the newest.
    EXPECT_EQ(read->GetShaders().m_ObjectToName.size(), 2u);
    EXPECT_EQ(read->FindShader(core::string("Kept")), other);
    EXPECT_EQ(read->FindShader(core::string("Lost")), nullptr);
}

namespace
{
// Moves every reference to one id onto another.
class SwapShaderReference : public ReferenceRemapFunctor
{
public:
    SwapShaderReference(InstanceID from, InstanceID to) : m_From(from), m_To(to) {}
    InstanceID operator()(InstanceID id, TransferMetaFlags) override { return id == m_From ? m_To : id; }

private:
    InstanceID m_From;
    InstanceID m_To;
};
}

TEST_F(ScriptMapperTest, RemappedReferencesAreFoundUnderTheirNames)
{
    // Both shaders carry the same name but only the old one is registered, so finding the
    // replacement proves that the stored reference was changed.
    Shader* old = Named("Remapped");
    Shader* replacement = Named("Remapped");
    Add("Remapped", old);
    SwapShaderReference swap(old->GetInstanceID(), replacement->GetInstanceID());
    RemapPPtrTransfer remap(0, true);
    remap.SetGenerateIDFunctor(&swap);
    mapper->TransferRemapPPtr(remap);
    EXPECT_EQ(Find("Remapped"), replacement);
    // The object map is keyed by the reference itself, so its key must change together with the
    // result of the name lookup.
    EXPECT_EQ(mapper->GetShaders().m_ObjectToName.begin()->first.GetInstanceID(), replacement->GetInstanceID());
}

// Building runtime forms with the engine's own builder on the recording device: passes borrowed by
// name, fallbacks, the unsupported-shader messages, the render state copied from a stored pass and
// the default property sheet.
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/ParsedShaderBuilder.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"

namespace
{
// Tag pairs as plain text, name first and value second. Tests write them inline, and
// FillBuilderTags turns them into ids.
typedef std::vector<std::pair<std::string, std::string>> TagList;

// Names and values both become ids through ShaderTagNameToID, because the stored maps hold no
// text. A name that occurs twice keeps its last value, and entries already in the map stay unless
// the list names them again.
void FillBuilderTags(SerializedTagMap& map, const TagList& tags)
{
    for (const auto& tag : tags)
        map.tags[ShaderTagNameToID(tag.first.c_str())] = ShaderTagNameToID(tag.second.c_str());
}

// A normal pass with one vertex and one fragment variant for every device.
SerializedPass DrawablePass(const char* name, const TagList& tags = {})
{
    SerializedPass pass;
    pass.m_State.m_Name = name;
    FillBuilderTags(pass.m_State.m_Tags, tags);
    // The tags are stored twice, in the pass state and on the pass itself. Keep both copies equal,
    // so that the result is the same whichever one is read.
    pass.m_Tags = pass.m_State.m_Tags;
    // One bit per stage, set at the position of the stage's number. The bits must agree with the
    // two program slots filled below.
    pass.m_ProgramMask = (1u << kShaderProgramVertex) | (1u << kShaderProgramFragment);
    // Both stages get a default-constructed variant, so the two are equal.
    // StagesStoringEqualVariantsShareOneProgram depends on that.
    pass.m_Programs[kShaderProgramVertex].m_SubPrograms.emplace_back();
    pass.m_Programs[kShaderProgramFragment].m_SubPrograms.emplace_back();
    return pass;
}

// A pass that holds only a reference, written as shader name, slash, pass name. Shader names may
// contain slashes themselves: in "Legacy Shaders/VertexLit/SHADOWCASTER" the pass name is what
// follows the last one.
SerializedPass UsePass(const char* useName)
{
    SerializedPass pass;
    pass.m_Type = kSerializedPassUse;
    pass.m_UseName = useName;
    return pass;
}

// Puts a recording device, an error shader and an empty name registry in the engine's global slots
// for the length of one test. Load adds shaders to that registry, and TearDown takes everything
// out again.
class ParsedShaderBuilderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Comes first because the error shader, the mapper and the shaders below are all engine
        // objects and need the object model.
        shaderruntimetests::EnsureShaderObjectModel();
        errorShader = shaderruntimetests::InstallErrorShader();
        // Null leaves no substitute builder installed, so loading goes through the engine's own.
        SetParsedShaderBuilder(nullptr);
        SetGfxDevice(&device);
        SetThreadGfxDevice(&device);
        // Tests write straight into the global capabilities, for example
        // supportsDeferredShadingPath and shaderCaps. The whole struct is saved here and put back
        // in TearDown, so no change reaches the next test.
        savedCaps = GetGraphicsCaps();
        mapper = NewObject<ScriptMapper>();
        SetManagerInContext(kScriptMapperSlot, mapper);
    }
    void TearDown() override
    {
        // Shaders go first, while the mapper, the error shader and the device they were built with
        // are still in place.
        for (Shader* shader : shaders)
            DestroySingleObject(shader);
        // The slot is cleared before the mapper is destroyed, so the context never points at a
        // dead object.
        SetManagerInContext(kScriptMapperSlot, nullptr);
        DestroySingleObject(mapper);
        shaderruntimetests::UninstallErrorShader();
        GetGraphicsCaps() = savedCaps;
        // The device is a member of the fixture and dies with it, so both global pointers to it
        // must be cleared by the end of TearDown.
        SetThreadGfxDevice(nullptr);
        SetGfxDevice(nullptr);
    }
    // A shader read with this description and awoken, known to the name registry.
    Shader* Load(const char* name, std::vector<std::vector<SerializedPass>> subShaders, const char* fallback = "")
    {
        Shader* shader = NewObject<Shader>();
        // Recorded before anything is built, so TearDown destroys the shader even if a later check
        // ends the test early.
        shaders.push_back(shader);
        SerializedShader& serialized = *shader->GetSerializedForm();
        serialized.m_Name = name;
        serialized.m_FallbackName = fallback;
        // Each inner list becomes one sub-shader, in order. The lists were taken by value, so
        // their passes can be moved out.
        for (std::vector<SerializedPass>& passes : subShaders)
        {
            SerializedSubShader& subShader = serialized.m_SubShaders.emplace_back();
            for (SerializedPass& pass : passes)
                subShader.m_Passes.push_back(std::move(pass));
        }
        // The description must be complete by now, since the parsed form is made from it while the
        // shader awakes. The threaded half runs before the main one.
        shader->AwakeFromLoadThreaded();
        shader->AwakeFromLoad(kDidLoadFromDisk);
        // The name is registered last. A shader that lends passes or serves as a fallback must
        // therefore be loaded before the one that names it.
        mapper->AddShaderWithName(core::string(name), PPtr<Shader>::FromInstanceID(shader->GetInstanceID()));
        return shader;
    }

    RecordingGfxDevice device;
    GraphicsCaps savedCaps;
    ScriptMapper* mapper = nullptr;
    Shader* errorShader = nullptr;
    // Every shader made by Load, destroyed in TearDown. Tests must not destroy them on their own.
    std::vector<Shader*> shaders;
};
}

TEST_F(ParsedShaderBuilderTest, UsePassBorrowsEveryPassOfThatNameFromTheFirstSubShader)
{
    // The wanted name occurs twice in the first sub-shader, at 0 and 2, and once more in the
    // second. Borrowing must take the first two and leave the third.
    Shader* vertexLit = Load("Legacy Shaders/VertexLit",
                             {{DrawablePass("SHADOWCASTER", {{"LightMode", "ShadowCaster"}}), DrawablePass("BASE"), DrawablePass("SHADOWCASTER")},
                              {DrawablePass("SHADOWCASTER")}});
    ASSERT_TRUE(vertexLit->IsSupported());
    SerializedPass unknownType = DrawablePass("Ignored");
    // Everything else about this pass is drawable, so its type alone keeps it out of the result.
    unknownType.m_Type = 3;
    Shader* shader = Load("Test/Borrowing", {{DrawablePass("OWN"), unknownType, UsePass("Legacy Shaders/VertexLit/SHADOWCASTER")}});
    ASSERT_TRUE(shader->IsSupported());

    const SubShader& borrowing = shader->GetParsedForm()->GetSubShader(0);
    const SubShader& source = vertexLit->GetParsedForm()->GetSubShader(0);
    ASSERT_EQ(borrowing.GetPassCount(), 3) << "its own pass and both borrowed ones; type 3 adds nothing";
    EXPECT_EQ(borrowing.GetPass(1), source.GetPass(0)) << "shared, not copied";
    EXPECT_EQ(borrowing.GetPass(2), source.GetPass(2));
    // A borrowed pass is held by both sub-shaders, which gives two references. BASE was not asked
    // for and keeps the single one of its own sub-shader.
    EXPECT_EQ(source.GetPass(0)->GetRefCount(), 2);
    EXPECT_EQ(source.GetPass(1)->GetRefCount(), 1);
}

TEST_F(ParsedShaderBuilderTest, AUsePassThatFindsNothingDropsItsSubShader)
{
    Load("Test/Lender", {{DrawablePass("PASS")}});
    // In order: no slash to split at, an empty shader name, a known shader without such a pass, an
    // unknown shader, and an empty pass name.
    const char* const useNames[] = {"NoSlash", "/PASS", "Test/Lender/MISSING", "Test/Missing/PASS", "Test/Lender/"};
    for (const char* useName : useNames)
    {
        Shader* shader = Load((std::string("Test/User ") + useName).c_str(), {{UsePass(useName)}, {DrawablePass("KEPT")}});
        ASSERT_TRUE(shader->IsSupported()) << useName;
        // Two sub-shaders were stored. The one whose reference failed is gone, so KEPT has moved
        // from index 1 to index 0.
        ASSERT_EQ(shader->GetParsedForm()->GetSubShaderCount(), 1) << useName;
        EXPECT_EQ(shader->GetParsedForm()->GetSubShader(0).GetPass(0)->m_Name, "KEPT") << useName;
    }
}

TEST_F(ParsedShaderBuilderTest, AnOnlySubShaderLeftEmptyGivesTheErrorShadersFormWithBothMessages)
{
    shaderruntimetests::ConsoleCapture console;
    Shader* shader = Load("A", {{UsePass("Missing/PASS")}});
    // The whole console text is compared, so the order of the messages counts. The first ends
    // without a line break and the second follows it directly.
    EXPECT_EQ(console.Text(), "ERROR: Shader Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)"
                              "WARNING: Shader Unsupported: 'A' - Setting to default shader.\n");
    // Compared by pointer: the shader holds the shared placeholder itself. An unsupported shader
    // thus still has a parsed form, and only IsSupported tells the two cases apart.
    EXPECT_EQ(shader->GetParsedForm(), GetErrorPlaceholder());
    EXPECT_FALSE(shader->IsSupported());
}

TEST_F(ParsedShaderBuilderTest, FallbacksAreLookedUpUnlessTheyNameTheShaderItself)
{
    Load("B", {{DrawablePass("FROM B")}});
    {
        shaderruntimetests::ConsoleCapture console;
        Shader* self = Load("Self", {{DrawablePass("P")}}, "Self");
        // The empty name and the silent console together show that a fallback equal to the
        // shader's own name is dropped without a complaint.
        EXPECT_TRUE(self->GetParsedForm()->m_FallbackName.empty());
        EXPECT_EQ(console.Text(), "");
    }
    {
        // One sub-shader of its own plus one from B makes two, with the fallback's at index 1,
        // after the shader's own.
        Shader* shader = Load("C", {{DrawablePass("P")}}, "B");
        ASSERT_EQ(shader->GetParsedForm()->GetSubShaderCount(), 2) << "the fallback's sub-shaders follow";
        EXPECT_EQ(shader->GetParsedForm()->GetSubShader(1).GetPass(0)->m_Name, "FROM B");
    }
    {
        // A baked shader looks names up only among its references: B is not among them.
        SerializedShader serialized;
        serialized.m_Name = "A";
        serialized.m_FallbackName = "B";
        serialized.m_SubShaders.emplace_back().m_Passes.push_back(DrawablePass("P"));
        // Left empty on purpose: B is in the registry, but the third argument of
        // CreateParsedShader, true here, limits the lookup to this list.
        dynamic_array<PPtr<Shader>> references(kMemShader);
        shaderruntimetests::ConsoleCapture console;
        ParsedShader* parsed = CreateParsedShader(serialized, references, true, nullptr);
        EXPECT_EQ(console.Text(), "Shader 'A': fallback shader 'B' not found\n");
        // A missing fallback costs only a message. The form is still built from the shader's own
        // sub-shader.
        ASSERT_NE(parsed, nullptr);
        EXPECT_EQ(parsed->GetSubShaderCount(), 1);
        // A form made directly by CreateParsedShader has no Shader to own it, so the test deletes
        // it under the shader memory label.
        TOVAN_DELETE(parsed, kMemShader);
    }
    {
        // The built-in error shader is found by its name without being listed. (This fixture's
        // error shader has a pass without programs: appended, it is then dropped as unsupported.)
        SerializedShader serialized;
        serialized.m_Name = "A";
        serialized.m_FallbackName = "Hidden/InternalErrorShader";
        serialized.m_SubShaders.emplace_back().m_Passes.push_back(DrawablePass("P"));
        dynamic_array<PPtr<Shader>> references(kMemShader);
        shaderruntimetests::ConsoleCapture console;
        ParsedShader* parsed = CreateParsedShader(serialized, references, true, nullptr);
        EXPECT_EQ(console.Text(), "WARNING: Shader Unsupported: 'A' - Pass '' has no vertex shader\n");
        ASSERT_NE(parsed, nullptr);
        // Finding the error shader does not add it to the caller's reference list.
        EXPECT_TRUE(references.empty());
        TOVAN_DELETE(parsed, kMemShader);
    }
}

TEST_F(ParsedShaderBuilderTest, PassStateTakesConstantsAndPropertiesFromTheStoredState)
{
    const FastPropertyName bias = FastPropertyName::FromName("_Bias");
    struct Case
    {
        const char* what;
        float units, factor;
        bool unitsFromProperty;
        const char* lightMode;
        float expectedUnits, expectedFactor;
    };
    // Only a shadow caster whose two offsets are both the constant 1 has them zeroed. In the
    // second row the units name a property, so the rule does not apply: the factor stays 1, while
    // the units carry the property's index and a constant of 0 instead of the stored 1. In the
    // last row units of 2 are enough to keep both values.
    const Case cases[] = {
        {"shadow caster with the constant offsets 1, 1", 1.0f, 1.0f, false, "ShadowCaster", 0.0f, 0.0f},
        {"shadow caster with offsets from a property", 1.0f, 1.0f, true, "ShadowCaster", 0.0f, 1.0f},
        {"other pass", 1.0f, 1.0f, false, "ForwardBase", 1.0f, 1.0f},
        {"shadow caster with other offsets", 2.0f, 1.0f, false, "ShadowCaster", 2.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SerializedShaderState stored;
        stored.offsetUnits.val = c.units;
        if (c.unitsFromProperty)
            stored.offsetUnits.name = bias;
        stored.offsetFactor.val = c.factor;
        FillBuilderTags(stored.m_Tags, {{"LightMode", c.lightMode}});
        ShaderPassState state;
        BuildPassState(state, stored, nullptr);
        EXPECT_EQ(state.offsetUnits.val, c.expectedUnits) << c.what;
        // An index of -1 marks a value that is a plain constant and names no property.
        EXPECT_EQ(state.offsetUnits.name.index, c.unitsFromProperty ? bias.index : -1) << c.what;
        EXPECT_EQ(state.offsetFactor.val, c.expectedFactor) << c.what;
    }

    SerializedShaderState stored;
    // Set on target 3 while rtSeparateBlend is still off, so the built state must show the default
    // there and not 5.
    stored.rtBlend[3].srcBlend.val = 5.0f;
    stored.stencilOp.comp.val = 3.0f;
    stored.stencilOp.zFail.val = 2.0f;
    stored.stencilRef.name = FastPropertyName::FromName("_StencilRef");
    stored.gpuProgramID = 12;
    ShaderPassState state;
    UsedPropertyNames names;
    // The last argument collects the properties the state reads. It is optional, and the other
    // calls in this test pass null.
    BuildPassState(state, stored, &names);
    EXPECT_EQ(state.rtBlend[3].srcBlend.val, ShaderPassState().rtBlend[3].srcBlend.val) << "targets past 0 only with separate blending";
    EXPECT_EQ(state.stencilOp.comp.val, 3.0f);
    EXPECT_EQ(state.stencilOp.zFail.val, 2.0f);
    EXPECT_EQ(state.gpuProgramID, 12);
    EXPECT_TRUE(names.Contains(stored.stencilRef.name.index)) << "a stencil reference property is read by the pass";
    EXPECT_EQ(state.GetStateObjectCache().Size(), 1u) << "the constant state's device objects";

    // The same stored state with only this flag changed, built into a fresh ShaderPassState, now
    // brings the 5 through to target 3.
    stored.rtSeparateBlend = true;
    ShaderPassState separate;
    BuildPassState(separate, stored, nullptr);
    EXPECT_EQ(separate.rtBlend[3].srcBlend.val, 5.0f);
}

TEST_F(ParsedShaderBuilderTest, LightModesOfNormalPasses)
{
    struct Case
    {
        const char* what;
        TagList tags;
        bool lighting;
        bool deferredShading;
        bool present;
        const char* expectedLightMode;   // null: no tag
    };
    // Lighting adds the "Vertex" light mode only where the pass has none, and a tag the pass
    // brings is kept. A deferred pass is built only when the device supports deferred shading;
    // otherwise the result is null.
    const Case cases[] = {
        {"lighting without a light mode", {}, true, false, true, "Vertex"},
        {"lighting with its own light mode", {{"LightMode", "FORWARDBASE"}}, true, false, true, "FORWARDBASE"},
        {"no lighting", {}, false, false, true, nullptr},
        {"deferred without deferred shading", {{"LightMode", "Deferred"}}, false, false, false, nullptr},
        {"deferred with deferred shading", {{"LightMode", "DEFERRED"}}, false, true, true, "DEFERRED"},
    };
    for (const Case& c : cases)
    {
        // Set for every row, before the pass is built, so that no row inherits the support chosen
        // by the one before.
        GetGraphicsCaps().supportsDeferredShadingPath = c.deferredShading;
        SerializedPass stored = DrawablePass("P", c.tags);
        stored.m_State.lighting = c.lighting;
        ShaderPass* pass = BuildNormalPass(stored, nullptr);
        // Null is the right answer for one row, so presence is compared with the table first and
        // the tag checks are skipped for it.
        ASSERT_EQ(pass != nullptr, c.present) << c.what;
        if (pass == nullptr)
            continue;
        auto it = pass->m_Tags.tags.find(g_ShaderTagIDs[kShaderTagLightMode]);
        if (c.expectedLightMode == nullptr)
            EXPECT_TRUE(it == pass->m_Tags.tags.end()) << c.what;
        else
        {
            ASSERT_TRUE(it != pass->m_Tags.tags.end()) << c.what;
            EXPECT_EQ(it->second, ShaderTagNameToID(c.expectedLightMode)) << c.what;
        }
        EXPECT_NE(pass->m_State.GetStageProgram(kShaderProgramVertex), nullptr) << c.what;
        // BuildNormalPass hands its caller a reference, which has to be given back here.
        pass->Release();
    }
}

TEST_F(ParsedShaderBuilderTest, DefaultPropertiesCarryTheGammaFlagOfColours)
{
    SerializedShader serialized;
    serialized.m_Name = "Test/Properties";
    serialized.m_SubShaders.emplace_back().m_Passes.push_back(DrawablePass("P"));
    const dynamic_array<core::string> none(kMemShader);
    dynamic_array<core::string> gamma(kMemShader);
    gamma.push_back(core::string("Gamma"));
    // The four properties separate type from attribute: the colour gets the gamma flag with no
    // attribute, the float gets it only through "Gamma", and the vector and the range have
    // neither.
    serialized.m_PropInfo.AddColor("_Tint", "Tint", none, 0.5f, 0.5f, 0.5f, 1.0f);
    serialized.m_PropInfo.AddVector("_Plain", "Plain", none, 1.0f, 2.0f, 3.0f, 4.0f);
    serialized.m_PropInfo.AddFloat("_GammaFloat", "Gamma float", gamma, 0.25f);
    serialized.m_PropInfo.AddRange("_Range", "Range", none, 0.5f, 0.0f, 1.0f);
    SerializedProperty& unknown = serialized.m_PropInfo.m_Props.emplace_back();
    unknown.m_Name = "_Unknown";
    // A type outside those added above. The property is left out of the sheet, and the form is
    // built all the same.
    unknown.m_Type = 5;
    dynamic_array<PPtr<Shader>> references(kMemShader);
    ParsedShader* parsed = CreateParsedShader(serialized, references, false, nullptr);
    ASSERT_NE(parsed, nullptr);
    // This refers into the parsed form and is valid only until the delete at the end of the test.
    const ShaderPropertySheet& sheet = *parsed->m_DefaultProperties;

    struct Case
    {
        const char* name;
        ShaderPropertyKind kind;
        bool gamma;
    };
    const Case cases[] = {
        {"_Tint", kShaderPropVector, true},
        {"_Plain", kShaderPropVector, false},
        {"_GammaFloat", kShaderPropFloat, true},
        {"_Range", kShaderPropFloat, false},
    };
    for (const Case& c : cases)
    {
        // A lookup needs the kind as well as the name. Colours and vectors are both filed as
        // vectors, floats and ranges both as floats. The index is checked before it is used to
        // read the descriptor.
        const int32_t index = sheet.Find(FastPropertyName::FromName(c.name), c.kind);
        ASSERT_GE(index, 0) << c.name;
        // The flag is one bit of the descriptor, so it is masked out before the comparison.
        EXPECT_EQ((sheet.GetDescriptor(index) & kShaderPropGammaBit) != 0, c.gamma) << c.name;
    }
    EXPECT_EQ(sheet.GetVectorAt(sheet.Find(FastPropertyName::FromName("_Plain"), kShaderPropVector)), Vector4f(1.0f, 2.0f, 3.0f, 4.0f));
    EXPECT_FALSE(sheet.HasProperty(FastPropertyName::FromName("_Unknown")));
    TOVAN_DELETE(parsed, kMemShader);
}

TEST_F(ParsedShaderBuilderTest, StagesStoringEqualVariantsShareOneProgram)
{
    SerializedPass same = DrawablePass("Same");
    ShaderPass* shared = BuildNormalPass(same, nullptr);
    ASSERT_NE(shared, nullptr);
    ShaderProgram* vertex = shared->m_State.GetStageProgram(kShaderProgramVertex);
    ASSERT_NE(vertex, nullptr);
    EXPECT_EQ(shared->m_State.GetStageProgram(kShaderProgramFragment), vertex);
    // Sharing does not save references: the vertex and the fragment slot each hold one on the same
    // program.
    EXPECT_EQ(vertex->GetRefCount(), 2);   // one reference per slot

    SerializedPass different = DrawablePass("Different");
    // One differing field is enough to make the variants unequal, so each stage must get its own
    // program.
    different.m_Programs[kShaderProgramFragment].m_SubPrograms[0].m_ShaderRequirements = 1;
    // The device has to offer the capability that the fragment variant now asks for, and before
    // the pass is built.
    GetGraphicsCaps().shaderCaps |= 1;
    ShaderPass* apart = BuildNormalPass(different, nullptr);
    ASSERT_NE(apart, nullptr);
    ASSERT_NE(apart->m_State.GetStageProgram(kShaderProgramFragment), nullptr);
    EXPECT_NE(apart->m_State.GetStageProgram(kShaderProgramFragment), apart->m_State.GetStageProgram(kShaderProgramVertex));

    shared->Release();
    apart->Release();
}

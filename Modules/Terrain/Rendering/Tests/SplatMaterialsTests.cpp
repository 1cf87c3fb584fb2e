// A terrain's splat materials over shaders made in code: the shaders each material type finds, the
// passes and their layers' properties, the base-map material, the legacy specular values and the
// rebuilds a change of shaders or template causes.
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
#include "Modules/Terrain/Data/TerrainData.h"
#include "Modules/Terrain/Rendering/SplatMaterials.h"
#include "Modules/Terrain/Tests/TerrainTestObjectModel.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/TextureSheetQueries.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Shaders/MaterialTestSupport.h"

namespace splatmaterialtest
{
using materialtests::DeclaredProperties;
using materialtests::Name;

// Feeds terrain data and shaders made in code to the splat-material builder and checks the
// materials that come out. A test registers shaders by name with the script mapper, sets the
// layers, runs an update and reads the passes back. Four layers share a pass; the first pass uses
// the first-pass shader, the second the add-pass shader, and a separate base-map material stands
// beside them. Shaders have to be registered before the update that looks them up, because an
// update with unchanged shaders does not repeat the lookup.
const char kMissingShaders[] = "Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader in Graphics settings.";
// The default for Update, used by the tests that are not about the legacy specular values.
const uint8_t kNoLegacyColor[4] = {0, 0, 0, 0};

// Every per-layer property of four layers, the control map, the base map and the specular pair.
DeclaredProperties PassProperties(bool metallic)
{
    DeclaredProperties p;
    p.textures = {"_Control", "_MainTex"};
    for (int k = 0; k < 4; ++k)
    {
        const std::string digit = std::to_string(k);
        p.textures.push_back("_Splat" + digit);
        p.textures.push_back("_Normal" + digit);
        // The defaults here differ from what the tests expect to be written, so an untouched
        // property shows. A reset slot must read a zero colour, smoothness 1 and metallic 0, not
        // 9, 0.25 and 0.5.
        p.colors.emplace_back("_Specular" + digit, Vector4f(9, 9, 9, 9));
        p.floats.emplace_back("_Smoothness" + digit, 0.25f);
        // Without these properties UsesMetallic reads false, and the base map then takes the
        // metallic map as its specular texture.
        if (metallic)
            p.floats.emplace_back("_Metallic" + digit, 0.5f);
    }
    p.colors.emplace_back("_SpecColor", Vector4f(0, 0, 0, 0));
    p.floats.emplace_back("_Shininess", 0.0f);
    return p;
}

// Gives each test a script mapper in the manager context and a terrain 600 units square, the side
// the tiling check divides by. The tests differ in the shaders they register and the number of
// layers they set.
class SplatMaterialsTest : public materialtests::MaterialFixture
{
protected:
    void SetUp() override
    {
        terraintest::EnsureObjectModel();
        MaterialFixture::SetUp();
        InstallTextureSheetQueries();
        mapper = NewObject<ScriptMapper>();
        // The builder is never handed the mapper directly: Update passes only names, so the mapper
        // has to be in its slot before the first update.
        SetManagerInContext(kScriptMapperSlot, mapper);
        data = NewObject<TerrainData>();
        data->GetHeightmap().SetResolution(33);
        data->GetHeightmap().SetSize(Vector3f(600.0f, 50.0f, 600.0f));
        data->GetSplatDatabase().SetAlphamapResolution(16);
        data->GetSplatDatabase().SetBaseMapResolution(16);
    }
    void TearDown() override
    {
        // The materials go first, while the textures they refer to still exist. The base maps and
        // the terrain data follow, and only then the layer textures that the data's prototypes
        // point to.
        splat.Release();
        data->GetSplatDatabase().DestroyBasemaps();
        DestroySingleObject(data);
        for (Texture2D* texture : textures)
            DestroySingleObject(texture);
        // The slot is emptied before the mapper is destroyed, so that the context is not left with
        // a pointer to a dead object.
        SetManagerInContext(kScriptMapperSlot, nullptr);
        DestroySingleObject(mapper);
        RemoveTextureSheetQueries();
        MaterialFixture::TearDown();
    }
    // A shader known to the script mapper by its name.
    Shader* Named(const std::string& name, const DeclaredProperties& properties, std::vector<std::pair<std::string, std::string>> dependencies = {})
    {
        // The dependencies are written into the parsed form before the mapper learns of the
        // shader, so a lookup finds it complete.
        Shader* shader = MakeShader(name, properties);
        for (const auto& d : dependencies)
            shader->GetParsedForm()->m_Dependencies.push_back(ShaderDependencyEntry{core::string(d.first.c_str()), core::string(d.second.c_str())});
        mapper->AddShader(*shader);
        return shader;
    }
    Texture2D* NewTexture(TextureFormat format)
    {
        Texture2D* texture = NewObject<Texture2D>();
        EXPECT_TRUE(texture->InitTexture(4, 4, format, 0, 1, -1));
        // Recorded so that TearDown can destroy it. Textures of an earlier SetLayers call stay
        // alive until then as well.
        textures.push_back(texture);
        return texture;
    }
    // Builds layers that can be told apart: specular red is 0.1 times the layer's number counted
    // from one, and layer 1 alone has a texture without alpha. Layer 0 is written without a check,
    // so the count must be at least 1. The normal map on layer 2 appears only from three layers
    // up.
    void SetLayers(int count)
    {
        dynamic_array<SplatPrototype> layers(size_t(count), kMemTempAlloc);
        for (int i = 0; i < count; ++i)
        {
            layers[size_t(i)].texture = PPtr<Texture2D>(NewTexture(i == 1 ? TextureFormat::RGB24 : TextureFormat::RGBA32));
            // The first three components are the specular colour and the fourth is the metallic
            // value. Layer 4 thus gets a red of 0.5 and a metallic value of 0.7.
            layers[size_t(i)].specularMetallic = Vector4f(0.1f * float(i + 1), 0.2f, 0.3f, 0.7f);
            layers[size_t(i)].smoothness = 0.6f;
        }
        layers[0].tileSize = Vector2f(15.0f, 15.0f);
        layers[0].tileOffset = Vector2f(3.0f, 0.0f);
        if (count > 2)
            layers[2].normalMap = PPtr<Texture2D>(NewTexture(TextureFormat::RGBA32));
        data->GetSplatDatabase().SetSplatPrototypes(layers);
    }
    void Update(const TerrainShaderNames& names, Material* materialTemplate = nullptr, const uint8_t* legacy = kNoLegacyColor, float shininess = 0.0f)
    {
        splat.UpdateMaterials(data, materialTemplate, names, legacy, shininess);
    }
    // The list is a copy but the materials are not: its pointers go stale when a later update
    // drops or rebuilds a pass.
    std::vector<Material*> Passes() const
    {
        dynamic_array<Material*> out(kMemTempAlloc);
        splat.GetSplatMaterials(out);
        return std::vector<Material*>(out.begin(), out.end());
    }

    ScriptMapper* mapper = nullptr;
    TerrainData* data = nullptr;
    std::vector<Texture2D*> textures;
    SplatMaterials splat;
};

TEST_F(SplatMaterialsTest, FiveLayersMakeTwoPassesWithTheirLayersAndTheRestReset)
{
    const TerrainShaderNames& names = *GetTerrainShaderNames(0);
    Named("Nature/Terrain/Standard", PassProperties(true));
    Named("Hidden/TerrainEngine/Splatmap/Standard-AddPass", PassProperties(true));
    // The three braces hold floats, colours and textures in that order. Declaring both the
    // metallic and the specular texture lets the test see which of them the builder fills.
    Named("Diffuse", DeclaredProperties{{}, {}, {"_MainTex", "_MetallicTex", "_SpecularTex"}});
    SetLayers(5);
    LogCapture log;
    Update(names);
    EXPECT_FALSE(log.Contains(kMissingShaders)) << log.All();

    const std::vector<Material*> passes = Passes();
    // Four layers fill the first pass and the fifth opens another.
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_EQ(passes[0]->GetShader(), splat.GetFirstPassShader());
    EXPECT_EQ(passes[1]->GetShader(), splat.GetAddPassShader());
    EXPECT_EQ(passes[0]->GetCustomRenderQueue(), 2000);
    // One above the first pass, so that the add pass is drawn after the pass it adds to.
    EXPECT_EQ(passes[1]->GetCustomRenderQueue(), 2001);
    EXPECT_EQ(passes[0]->GetHideFlags(), 61u);
    SplatDatabase& splats = data->GetSplatDatabase();
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(passes[size_t(i)]->GetTexture(Name("_Control")), splats.GetAlphamapTexture(i));
        EXPECT_EQ(passes[size_t(i)]->GetTexture(Name("_MainTex")), splats.GetBasemap());
    }

    // Pass 1 draws layer 4 in slot 0 and resets the other slots.
    const dynamic_array<SplatPrototype>& layers = splats.GetSplatPrototypes();
    EXPECT_EQ(passes[1]->GetTexture(Name("_Splat0")), layers[4].texture.Get());
    EXPECT_FLOAT_EQ(passes[1]->GetColor(Name("_Specular0")).x, 0.5f);
    // The fourth component of the layer's value is not passed on as specular alpha; it arrives as
    // the metallic float instead.
    EXPECT_FLOAT_EQ(passes[1]->GetColor(Name("_Specular0")).w, 0.0f);
    EXPECT_FLOAT_EQ(passes[1]->GetFloat(Name("_Metallic0")), 0.7f);
    for (int k = 1; k < 4; ++k)
    {
        const std::string digit = std::to_string(k);
        SCOPED_TRACE("slot " + digit);
        EXPECT_EQ(passes[1]->GetTexture(Name(("_Splat" + digit).c_str())), nullptr);
        EXPECT_EQ(passes[1]->GetTexture(Name(("_Normal" + digit).c_str())), nullptr);
        EXPECT_FLOAT_EQ(passes[1]->GetFloat(Name(("_Smoothness" + digit).c_str())), 1.0f);
        EXPECT_FLOAT_EQ(passes[1]->GetFloat(Name(("_Metallic" + digit).c_str())), 0.0f);
        EXPECT_EQ(passes[1]->GetColor(Name(("_Specular" + digit).c_str())), Vector4f(0, 0, 0, 0));
    }

    // Tiling in terrain units: 600 / 15 repeats, the offset in repeats.
    const Vector4f tiling = passes[0]->GetTextureScaleAndOffset(Name("_Splat0"));
    EXPECT_FLOAT_EQ(tiling.x, 40.0f);
    EXPECT_FLOAT_EQ(tiling.y, 40.0f);
    // The layer's offset of 3 units over its tile size of 15 gives 0.2 of a repeat.
    EXPECT_FLOAT_EQ(tiling.z, 0.2f);
    EXPECT_FLOAT_EQ(tiling.w, 0.0f);
    // An alpha channel stands for smoothness; without one the layer's value is used.
    EXPECT_FLOAT_EQ(passes[0]->GetFloat(Name("_Smoothness0")), 1.0f);
    // Layer 1 is the RGB24 one, so the 0.6 set in SetLayers comes through, whereas layer 0 has
    // alpha and reads 1.
    EXPECT_FLOAT_EQ(passes[0]->GetFloat(Name("_Smoothness1")), 0.6f);
    // Only the layer with a normal map turns the keyword on, in its own pass.
    EXPECT_TRUE(passes[0]->IsKeywordEnabled("_TERRAIN_NORMAL_MAP"));
    // The normal map is on layer 2, which falls in the first pass; the second holds layer 4 alone.
    EXPECT_FALSE(passes[1]->IsKeywordEnabled("_TERRAIN_NORMAL_MAP"));

    // Metallic values are read, so the base map gets the metallic map under its metallic name.
    EXPECT_TRUE(splat.UsesMetallic());
    EXPECT_TRUE(splat.UsesSmoothness());
    ASSERT_NE(splat.GetBaseMapMaterial(), nullptr);
    EXPECT_EQ(splat.GetBaseMapMaterial()->GetShader(), mapper->FindShader(core::string("Diffuse")));
    EXPECT_EQ(splat.GetBaseMapMaterial()->GetTexture(Name("_MainTex")), splats.GetBasemap());
    EXPECT_EQ(splat.GetBaseMapMaterial()->GetTexture(Name("_MetallicTex")), splats.GetMetallicMap());
    EXPECT_EQ(splat.GetBaseMapMaterial()->GetTexture(Name("_SpecularTex")), nullptr);

    // Fewer alphamaps on the next update drop the second pass; the first stays the same object.
    SetLayers(2);
    Update(names);
    EXPECT_EQ(Passes(), std::vector<Material*>{passes[0]});
}

TEST_F(SplatMaterialsTest, LegacySpecularReachesThePassesAndTheSpecularBaseMapUnlessATemplateIsGiven)
{
    const TerrainShaderNames& names = *GetTerrainShaderNames(2);
    Named("Nature/Terrain/Specular", PassProperties(false));
    Named("Hidden/TerrainEngine/Splatmap/Specular-AddPass", PassProperties(false));
    Named("Hidden/TerrainEngine/Splatmap/Specular-Base", DeclaredProperties{{{"_Shininess", 0.0f}}, {{"_SpecColor", Vector4f()}}, {"_MainTex", "_SpecularTex"}});
    SetLayers(1);
    // Bytes become fractions of 255: 255 gives 1, 128 gives about 0.50196 and 0 stays 0.
    const uint8_t legacy[4] = {255, 128, 0, 255};
    Update(names, nullptr, legacy, 0.4f);
    EXPECT_FALSE(splat.UsesMetallic());
    const Vector4f expected(1.0f, 128.0f / 255.0f, 0.0f, 1.0f);
    // The first pass and the base map both declare the specular pair, and both have to receive the
    // same legacy values.
    for (Material* material : {Passes()[0], splat.GetBaseMapMaterial()})
    {
        const Vector4f color = material->GetColor(Name("_SpecColor"));
        EXPECT_FLOAT_EQ(color.x, 1.0f);
        EXPECT_NEAR(color.y, 0.5019608f, 1e-6f);
        EXPECT_FLOAT_EQ(color.z, expected.z);
        EXPECT_FLOAT_EQ(color.w, 1.0f);
        EXPECT_FLOAT_EQ(material->GetFloat(Name("_Shininess")), 0.4f);
    }
    // Without metallic values the base map takes the metallic map as the specular texture.
    EXPECT_EQ(splat.GetBaseMapMaterial()->GetTexture(Name("_SpecularTex")), data->GetSplatDatabase().GetMetallicMap());

    // A custom template whose shader names no dependencies: the diffuse add pass and base map.
    Shader* custom = Named("Custom/Ground", PassProperties(false));
    Named("Hidden/TerrainEngine/Splatmap/Diffuse-AddPass", PassProperties(false));
    Named("Diffuse", DeclaredProperties{{}, {}, {"_MainTex"}});
    Material* materialTemplate = MakeMaterial(custom);
    // Red is 0.25 here against 1 in the legacy colour, so the reading below tells which of the two
    // reached the pass.
    materialTemplate->SetVector(Name("_SpecColor"), Vector4f(0.25f, 0.25f, 0.25f, 1.0f));
    Update(*GetTerrainShaderNames(3), materialTemplate, legacy, 0.4f);
    EXPECT_EQ(splat.GetFirstPassShader(), custom);
    // The template decides only the first pass. Its shader has no dependencies, so the other two
    // names come from the set for type 3.
    EXPECT_EQ(splat.GetAddPassShader(), mapper->FindShader(core::string("Hidden/TerrainEngine/Splatmap/Diffuse-AddPass")));
    EXPECT_EQ(splat.GetBaseMapShader(), mapper->FindShader(core::string("Diffuse")));
    // The template's values are copied; the legacy ones are not applied.
    EXPECT_FLOAT_EQ(Passes()[0]->GetColor(Name("_SpecColor")).x, 0.25f);
    EXPECT_EQ(Passes()[0]->GetCustomRenderQueue(), 2000);
}

TEST_F(SplatMaterialsTest, DependenciesChooseTheShadersAndMissingOnesFallBackWithOneError)
{
    Shader* addPass = Named("Custom/AddPass", PassProperties(false));
    Shader* baseMap = Named("Custom/Base", DeclaredProperties{{}, {}, {"_MainTex"}});
    // The set's usual add-pass and base-map shaders are not registered in this test, so the two
    // results below can come only from the dependencies.
    Named("Nature/Terrain/Diffuse", PassProperties(false), {{"AddPassShader", "Custom/AddPass"}, {"BaseMapShader", "Custom/Base"}});
    SetLayers(1);
    LogCapture log;
    Update(*GetTerrainShaderNames(1));
    EXPECT_EQ(splat.GetAddPassShader(), addPass);
    EXPECT_EQ(splat.GetBaseMapShader(), baseMap);
    EXPECT_FALSE(log.Contains(kMissingShaders));

    // The standard set has no first pass and no add pass here, and no "Diffuse" either.
    Update(*GetTerrainShaderNames(0));
    // Several shaders are missing, yet the message is logged once for the whole lookup. The
    // capture spans both updates, so the 1 also covers the earlier, successful one.
    EXPECT_EQ(log.Count(kMissingShaders), 1u);
    EXPECT_EQ(splat.GetFirstPassShader(), nullptr);
    // Updates with the same shaders look nothing up again.
    Update(*GetTerrainShaderNames(0));
    EXPECT_EQ(log.Count(kMissingShaders), 1u);
}

TEST_F(SplatMaterialsTest, AChangeOfMaterialTypeOrTemplateRebuildsTheMaterials)
{
    Named("Nature/Terrain/Diffuse", PassProperties(false));
    Named("Hidden/TerrainEngine/Splatmap/Diffuse-AddPass", PassProperties(false));
    Named("Diffuse", DeclaredProperties{{}, {}, {"_MainTex"}});
    Named("Nature/Terrain/Specular", PassProperties(false));
    Named("Hidden/TerrainEngine/Splatmap/Specular-AddPass", PassProperties(false));
    Named("Hidden/TerrainEngine/Splatmap/Specular-Base", DeclaredProperties{{}, {}, {"_MainTex"}});
    // Types 1 and 3 share one set; values beyond the four types select none.
    EXPECT_EQ(GetTerrainShaderNames(1), GetTerrainShaderNames(3));
    EXPECT_EQ(GetTerrainShaderNames(4), nullptr);
    EXPECT_EQ(GetTerrainShaderNames(-1), nullptr);
    SetLayers(5);
    Update(*GetTerrainShaderNames(1));
    // Instance IDs are kept instead of pointers because the next change of type destroys these
    // materials. A dead ID can still be looked up and gives null, while a dead pointer could not
    // be followed.
    const InstanceID before[3] = {Passes()[0]->GetInstanceID(), Passes()[1]->GetInstanceID(), splat.GetBaseMapMaterial()->GetInstanceID()};
    Update(*GetTerrainShaderNames(1));
    EXPECT_EQ(Passes()[0]->GetInstanceID(), before[0]) << "the same shaders keep the materials";

    // The type 2 names lead to three different shaders, so both passes and the base-map material
    // have to be replaced.
    Update(*GetTerrainShaderNames(2));
    const std::vector<Material*> passes = Passes();
    ASSERT_EQ(passes.size(), 2u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(PPtr<Material>::FromInstanceID(before[i]).Get(), nullptr) << i;
    EXPECT_STREQ(passes[0]->GetShader()->GetName(), "Nature/Terrain/Specular");
    EXPECT_STREQ(passes[1]->GetShader()->GetName(), "Hidden/TerrainEngine/Splatmap/Specular-AddPass");
    EXPECT_STREQ(splat.GetBaseMapMaterial()->GetShader()->GetName(), "Hidden/TerrainEngine/Splatmap/Specular-Base");

    // Without terrain data: one pass, its maps cleared, no base-map material.
    splat.UpdateMaterials(nullptr, nullptr, *GetTerrainShaderNames(2), kNoLegacyColor, 0.0f);
    // Five layers were set, but with no terrain data to read them from a single pass remains.
    ASSERT_EQ(Passes().size(), 1u);
    EXPECT_EQ(Passes()[0]->GetTexture(Name("_Control")), nullptr);
    EXPECT_EQ(Passes()[0]->GetTexture(Name("_Splat0")), nullptr);
    // The base-map shader is still registered, so it is the absent terrain data that leaves this
    // material out.
    EXPECT_EQ(splat.GetBaseMapMaterial(), nullptr);
    // TearDown calls Release again afterwards, so it has to tolerate a builder that is already
    // empty.
    splat.Release();
    EXPECT_TRUE(Passes().empty());
}
} // namespace splatmaterialtest

// Albedo and emission drawn with the Meta pass on the GL device over Mesa's software renderer: a
// mesh renderer whose quad covers the unit square of lightmap space, with a packed test shader
// whose Meta pass writes a fixed albedo (0.5, 0.25, 1.0) or emission (2.0, 0.5, 0.25), or the
// pass's control values themselves. The albedo goes to an sRGB target (0.5 -> 188, 0.25 -> 137),
// the emission to half floats. Each case runs in a child: the device, the capabilities and the
// context module are process-wide.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include "Runtime/GI/Enlighten/Inputs/GIAlbedoRenderer.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/TerrainModuleInterface.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Image/HalfFloat.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/GI/Enlighten/Inputs/GIContentHashes.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Scene/Lightmaps/LightmapSettings.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/Testing/Camera/CameraGLTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "tools/shaderpack/ShaderPack.h"

namespace gialbedopixels
{
// Both passes run the same Meta.glsl program, and META alone has a second variant, chosen by the
// SHOW_CONTROLS keyword. Without the keyword the fragment stage writes the fixed albedo or
// emission; with it, it writes the control values it was given.
const char kDescription[] = R"({
    "name": "Test/MetaOutputs",
    "properties": [],
    "subShaders": [{"passes": [
        {"name": "FORWARD", "tags": {"LightMode": "ForwardBase"}, "program": "Meta.glsl", "state": {"zTest": 8, "zWrite": 0, "cull": 0}},
        {"name": "META", "tags": {"LightMode": "Meta"}, "program": "Meta.glsl", "state": {"zTest": 8, "zWrite": 0, "cull": 0},
         "variants": [[], ["SHOW_CONTROLS"]]}]}]
})";

// The lightmap position of each vertex is its second uv set under tovan_LightmapST.
const char kSource[] =
    "uniform vec4 hlslcc_mtx4x4tovan_ObjectToWorld[4];\n"
    "uniform vec4 hlslcc_mtx4x4tovan_MatrixVP[4];\n"
    "uniform vec4 tovan_LightmapST;\n"
    "uniform vec4 tovan_MetaVertexControl;\n"
    "uniform vec4 tovan_MetaFragmentControl;\n"
    "uniform float tovan_OneOverOutputBoost;\n"
    "uniform float tovan_UseLinearSpace;\n"
    "#ifdef VERTEX\n"
    "in vec4 in_POSITION0;\n"
    "in vec2 in_TEXCOORD1;\n"
    "void main()\n"
    "{\n"
    "    vec4 position = vec4(in_TEXCOORD1 * tovan_LightmapST.xy + tovan_LightmapST.zw, 0.0, 1.0);\n"
    "    gl_Position = hlslcc_mtx4x4tovan_MatrixVP[0] * position.x + hlslcc_mtx4x4tovan_MatrixVP[1] * position.y +\n"
    "                  hlslcc_mtx4x4tovan_MatrixVP[2] * position.z + hlslcc_mtx4x4tovan_MatrixVP[3];\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "out vec4 SV_Target0;\n"
    "void main()\n"
    "{\n"
    "#ifdef SHOW_CONTROLS\n"
    "    if (tovan_MetaFragmentControl.y > 0.0)\n"
    "        SV_Target0 = vec4(tovan_MetaVertexControl.x + 2.0 * tovan_MetaVertexControl.y, tovan_MetaFragmentControl.x + 2.0 * tovan_MetaFragmentControl.y,\n"
    "                          tovan_OneOverOutputBoost, tovan_UseLinearSpace);\n"
    "    else\n"
    "        SV_Target0 = vec4(tovan_MetaVertexControl.xy, tovan_MetaFragmentControl.xy);\n"
    "#else\n"
    "    SV_Target0 = tovan_MetaFragmentControl.x > 0.0 ? vec4(0.5, 0.25, 1.0, 1.0) : vec4(2.0, 0.5, 0.25, 1.0);\n"
    "#endif\n"
    "}\n"
    "#endif\n";

// Writes the source to disk, packs the description that refers to it and turns the packed result
// into a Shader, so the tests go through the packing path and not a hand-made shader. A
// description given here has to name its program "Meta.glsl", the one file that is written. Gives
// null when the file can't be opened or the description can't be packed.
Shader* LoadMetaShader(const char* description = kDescription, const char* source = kSource)
{
    // The folder is a local of the whole function because PackShaderDescription takes its path to
    // find the program; it has to last until the packing is over.
    TemporaryFolder folder;
    FILE* file = fopen(folder.Join("Meta.glsl").c_str(), "wb");
    if (file == nullptr)
        return nullptr;
    fputs(source, file);
    // The text may still sit in the stream's buffer until the close, so the file is closed before
    // the packer opens it; otherwise the packer could find it empty or cut short.
    fclose(file);
    shaderpack::PackedShader packed;
    if (!shaderpack::PackShaderDescription(description, folder.Path(), packed))
        return nullptr;
    return glpixeltest::ReadBackPackedShader(packed);
}

// A Meta pass that reads one material property, "_MetaTint".
const char kTintDescription[] = R"({
    "name": "Test/MetaTint",
    "properties": [],
    "subShaders": [{"passes": [
        {"name": "FORWARD", "tags": {"LightMode": "ForwardBase"}, "program": "Meta.glsl", "state": {"zTest": 8, "zWrite": 0, "cull": 0}},
        {"name": "META", "tags": {"LightMode": "Meta"}, "program": "Meta.glsl", "state": {"zTest": 8, "zWrite": 0, "cull": 0}}]}]
})";
// The same forward pass as in the tint shader, with no META pass beside it. Paired with
// kTintSource it still reads "_MetaTint", so a zero Meta pass hash can't be put down to an unread
// property.
const char kForwardOnlyDescription[] = R"({
    "name": "Test/NoMeta",
    "properties": [],
    "subShaders": [{"passes": [
        {"name": "FORWARD", "tags": {"LightMode": "ForwardBase"}, "program": "Meta.glsl", "state": {"zTest": 8, "zWrite": 0, "cull": 0}}]}]
})";
// Both stages serve the forward and the Meta pass alike. The vertex stage leaves out y and z, so a
// quad would collapse to a line; that does no harm, since the scenario using this source computes
// hashes and draws nothing.
const char kTintSource[] =
    "uniform vec4 hlslcc_mtx4x4tovan_MatrixVP[4];\n"
    "uniform vec4 _MetaTint;\n"
    "#ifdef VERTEX\n"
    "in vec4 in_POSITION0;\n"
    "void main() { gl_Position = hlslcc_mtx4x4tovan_MatrixVP[0] * in_POSITION0.x + hlslcc_mtx4x4tovan_MatrixVP[3]; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "out vec4 SV_Target0;\n"
    "void main() { SV_Target0 = _MetaTint; }\n"
    "#endif\n";

// A quad of two triangles over the unit square of its second uv set.
Mesh* NewLightmapQuad()
{
    // Positions and uvs hold the same corners, but the Meta program of kSource takes its position
    // from the uvs alone; in_POSITION0 is declared there and left unread.
    Mesh* mesh = NewObject<Mesh>();
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
    const Vector2f uvs[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
    mesh->SetVertices(positions, 4);
    // Set index 1 is what the shader knows as in_TEXCOORD1. Filling set 0 instead would leave the
    // program without lightmap positions.
    mesh->SetUVs(1, uvs, 4);
    // The two triangles share the diagonal from corner 0 to corner 2, so together they cover the
    // square with no gap or overlap.
    const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
    return mesh->SetIndices16(triangles, 6, 0, kMeshTopologyTriangles) ? mesh : nullptr;
}

// What a scenario needs to draw one mesh renderer. The pointers are plain references to engine
// objects and the struct destroys none of them; a scenario leaves them to the end of its child
// process.
struct Scene
{
    Shader* shader = nullptr;
    Material* material = nullptr;
    MeshRenderer* renderer = nullptr;
    // The records handed to RenderGIAlbedo and RenderGIEmission. They name their object by
    // instance id, not by pointer, so the object has to be registered under that id when the
    // render call runs.
    MetaPassObjectList objects{kMemTempAlloc};
};

// Puts together shader, material, quad and game object, and reports false if any link of that
// chain is missing, so that a broken setup shows up as the scenario's check 20 and not as a wrong
// colour later on.
bool BuildScene(Scene& scene, bool showControls)
{
    scene.shader = LoadMetaShader();
    Mesh* quad = NewLightmapQuad();
    if (scene.shader == nullptr || !scene.shader->IsSupported() || quad == nullptr)
        return false;
    scene.material = Material::CreateMaterial(scene.shader, 0);
    // The keyword selects the second META variant. It belongs to this material, so a draw with
    // another material of the same shader would not get the control output from it.
    if (showControls)
        scene.material->EnableKeyword("SHOW_CONTROLS");
    GameObject* go = NewObject<GameObject>();
    go->AppendComponent(NewObject<Transform>());
    MeshFilter* filter = NewObject<MeshFilter>();
    scene.renderer = NewObject<MeshRenderer>();
    go->AppendComponent(filter);
    go->AppendComponent(scene.renderer);
    scene.renderer->SetMaterialCount(1);
    scene.renderer->SetMaterial(MaterialReference::FromInstanceID(scene.material->GetInstanceID()), 0);
    // The mesh is given to the filter once filter and renderer both sit on the game object. The
    // comparison at the end of the function confirms that the renderer has picked it up.
    filter->SetSharedMesh(quad->GetInstanceID());
    // Scale (1, 1) and offset (0, 0) place the quad over the whole target: the uv corner (1, 1)
    // lands on 1 * 1 + 0 = 1 in both directions. That is why the checks can demand one value from
    // all texels. The last two pairs are the main texture's scale and offset, which the terrain
    // scenario puts to use.
    MetaPassObject object = {scene.renderer->GetInstanceID(), Vector4f(1, 1, 0, 0), {1, 1}, {0, 0}};
    scene.objects.push_back(object);
    return scene.renderer->GetCachedMesh() == quad;
}

bool AllTexelsAre(const uint8_t* texels, int count, int r, int g, int b, int a)
{
    for (int i = 0; i < count; ++i)
    {
        const uint8_t* t = texels + 4 * i;
        if (std::abs(t[0] - r) > 1 || std::abs(t[1] - g) > 1 || std::abs(t[2] - b) > 1 || std::abs(t[3] - a) > 1)
        {
            fprintf(stderr, "texel %d: %d %d %d %d, expected %d %d %d %d\n", i, t[0], t[1], t[2], t[3], r, g, b, a);
            return false;
        }
    }
    return true;
}

// Compares exactly, without a tolerance, which works because the values expected here (0, 0.25,
// 0.5, 1 and 2) have exact half-float forms. An expected value such as 0.1 would fail even when
// rendered correctly.
bool AllHalvesAre(const uint16_t* texels, int count, float r, float g, float b, float a)
{
    const float expected[4] = {r, g, b, a};
    // The loop runs over channels, not texels: i = 6 is texel 6 / 4 = 1, channel 6 % 4 = 2, its
    // blue.
    for (int i = 0; i < count * 4; ++i)
        if (HalfToFloat(texels[i]) != expected[i % 4])
        {
            fprintf(stderr, "texel %d channel %d: %f, expected %f\n", i / 4, i % 4, HalfToFloat(texels[i]), expected[i % 4]);
            return false;
        }
    return true;
}

// Renders the same quad first as albedo, then as emission with two settings of the material's
// flags, then with an empty list and with an empty image. The order matters, as later checks rely
// on what earlier calls left in the buffers.
int AlbedoAndEmissionOfAQuad(GfxDeviceGLES&)
{
    Scene scene;
    GLES_CHILD_CHECK(BuildScene(scene, false), 20);

    // Room for 64 texels, though the call asks for 16 by 16: with 1, 1 after the destination the
    // result is 8 by 8, whereas the calls with 0, 0 there return their full size. Passing 0, 0
    // here would need 1024 bytes and overrun these 256.
    uint8_t albedo[8 * 8 * 4];
    // 0xEE is 238, more than the tolerance away from 188, 137 and 255, so a texel the call leaves
    // unwritten makes the check fail.
    memset(albedo, 0xEE, sizeof(albedo));
    GLES_CHILD_CHECK(RenderGIAlbedo(16, 16, scene.objects, albedo, 1, 1, kGIMetaOutputAlbedo, true, nullptr), 21);
    GLES_CHILD_CHECK(AllTexelsAre(albedo, 64, 188, 137, 255, 255), 22);

    // Emission draws only realtime-emissive materials; flags 5 say the emission is black.
    uint16_t emission[4 * 4 * 4];
    // With flags 1 the material counts as emissive for realtime GI, the kind of emission requested
    // in the next call.
    scene.material->SetLightmapFlags(1);
    GLES_CHILD_CHECK(RenderGIEmission(4, 4, scene.objects, emission, 0, 0, kGIMetaOutputRealtimeEmission, false, nullptr), 23);
    GLES_CHILD_CHECK(AllHalvesAre(emission, 16, 2.0f, 0.5f, 0.25f, 1.0f), 24);
    scene.material->SetLightmapFlags(5);
    // The buffer still holds 2, 0.5, 0.25, 1 from the previous call. Finding zeros afterwards,
    // alpha included, shows that the call succeeded, wrote the cleared image and skipped the
    // material.
    GLES_CHILD_CHECK(RenderGIEmission(4, 4, scene.objects, emission, 0, 0, kGIMetaOutputRealtimeEmission, false, nullptr), 25);
    GLES_CHILD_CHECK(AllHalvesAre(emission, 16, 0, 0, 0, 0), 26);

    // Nothing to draw still clears the target.
    MetaPassObjectList none(kMemTempAlloc);
    // Here too the buffer starts with old content, the albedo of the first render, so the zeros in
    // its first 16 texels must come from this call.
    GLES_CHILD_CHECK(RenderGIAlbedo(4, 4, none, albedo, 0, 0, kGIMetaOutputAlbedo, false, nullptr), 27);
    GLES_CHILD_CHECK(AllTexelsAre(albedo, 16, 0, 0, 0, 0), 28);
    // An image without texels has no target to render into.
    GLES_CHILD_CHECK(!RenderGIAlbedo(0, 4, scene.objects, albedo, 0, 0, kGIMetaOutputAlbedo, false, nullptr), 29);
    return 0;
}

// Uses the SHOW_CONTROLS variant to read back as colours the values the render calls set for the
// shader, then checks that the device has the state it had before the calls.
int ControlsAndDeviceState(GfxDeviceGLES& device)
{
    Scene scene;
    GLES_CHILD_CHECK(BuildScene(scene, true), 20);
    scene.material->SetLightmapFlags(1);
    LightmapSettings* settings = NewObject<LightmapSettings>();
    settings->Reset();
    // A boost of zero is the awkward case, as the shader is given its reciprocal; the ordinary
    // value 2 follows further down.
    settings->GetGISettings().m_AlbedoBoost = 0.0f;
    // The render calls take no settings argument, so the boost reaches them through this manager
    // slot. It has to be filled before the first emission render.
    SetManagerInContext(kLightmapSettingsSlot, settings);

    // Three different matrices, none of them the identity. A call that reset one to the identity,
    // or restored one into the place of another, would be caught by the comparisons at the end.
    Matrix4x4f world, view, projection;
    world.SetTranslate(Vector3f(1, 2, 3));
    view.SetScale(Vector3f(2, 2, 2));
    projection.SetOrtho(-3, 3, -2, 2, 0.5f, 9);
    // This state is set up after the scene and before the first render, so whatever the four
    // render calls change on the device and fail to put back shows in the final checks.
    device.SetSRGBWrite(false);
    device.SetWireframe(false);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);

    // Albedo: vertex control (0, 1), fragment control (1, 0); bytes as written (alpha 0 kept).
    uint8_t albedo[4 * 4 * 4];
    GLES_CHILD_CHECK(RenderGIAlbedo(4, 4, scene.objects, albedo, 0, 0, kGIMetaOutputAlbedo, false, nullptr), 21);
    // The fragment control's y is 0, so the shader takes its else branch and writes (0, 1, 1, 0).
    // Zero and one become 0 and 255 with or without sRGB encoding, so the encoding can't disturb
    // this check.
    GLES_CHILD_CHECK(AllTexelsAre(albedo, 16, 0, 255, 255, 0), 22);
    // The added flag moves the 1 from the vertex control's y to its x. The two are exclusive: the
    // texel turns from (0, 1, 1, 0) into (1, 0, 1, 0), not into (1, 1, 1, 0).
    GLES_CHILD_CHECK(RenderGIAlbedo(4, 4, scene.objects, albedo, 0, 0, kGIMetaOutputAlbedo | kGIMetaVertexControlX, false, nullptr), 23);
    GLES_CHILD_CHECK(AllTexelsAre(albedo, 16, 255, 0, 255, 0), 24);

    // Emission: vertex control (0, 1) and fragment control (0, 1), encoded x + 2y; a boost of 0
    // is taken as 1, so its reciprocal stays finite; the project is in linear space.
    uint16_t emission[4 * 4 * 4];
    GLES_CHILD_CHECK(RenderGIEmission(4, 4, scene.objects, emission, 0, 0, kGIMetaOutputRealtimeEmission, false, nullptr), 25);
    // Now the fragment control's y is 1 and the shader takes its first branch: 0 + 2 * 1 = 2 for
    // both controls, then the reciprocal 1 / 1 and the linear space switch.
    GLES_CHILD_CHECK(AllHalvesAre(emission, 16, 2.0f, 2.0f, 1.0f, 1.0f), 26);
    // The settings object is changed in place between two renders. The third channel going from 1
    // to 1 / 2 = 0.5 shows that the boost is read anew and not kept from the call before.
    settings->GetGISettings().m_AlbedoBoost = 2.0f;
    GLES_CHILD_CHECK(RenderGIEmission(4, 4, scene.objects, emission, 0, 0, kGIMetaOutputRealtimeEmission, false, nullptr), 27);
    GLES_CHILD_CHECK(AllHalvesAre(emission, 16, 2.0f, 2.0f, 0.5f, 1.0f), 28);

    GLES_CHILD_CHECK(!device.GetSRGBWrite() && !device.GetWireframe(), 29);
    // The matrices are compared byte for byte, so the render calls have to put back the saved
    // matrices themselves; ones recomputed with a rounding error would not pass.
    GLES_CHILD_CHECK(memcmp(&device.GetWorldMatrix(), &world, sizeof(world)) == 0, 30);
    GLES_CHILD_CHECK(memcmp(&device.GetViewMatrix(), &view, sizeof(view)) == 0, 31);
    GLES_CHILD_CHECK(memcmp(&device.GetProjectionMatrix(), &projection, sizeof(projection)) == 0, 32);
    SetManagerInContext(kLightmapSettingsSlot, nullptr);
    return 0;
}

// A slot without a material draws with the default material's Meta pass: here the built-in
// "Standard" material, made from the test shader registered under that name.
int AnEmptySlotDrawsWithTheDefaultMaterial(GfxDeviceGLES&)
{
    Scene scene;
    GLES_CHILD_CHECK(BuildScene(scene, false), 20);
    // The mapper is what finds a shader by name. It has to be in its slot, with "Standard"
    // registered, before the render asks for the default material.
    ScriptMapper* mapper = NewObject<ScriptMapper>();
    SetManagerInContext(kScriptMapperSlot, mapper);
    mapper->AddShaderWithName(core::string("Standard", kMemTempAlloc), PPtr<Shader>::FromInstanceID(scene.shader->GetInstanceID()));
    // Replaces the material set by BuildScene with an empty reference. The slot count stays at 1,
    // so there is still something to draw, and the expected colour must come from a material other
    // than scene.material.
    scene.renderer->SetMaterial(MaterialReference(), 0);

    uint8_t albedo[4 * 4 * 4];
    GLES_CHILD_CHECK(RenderGIAlbedo(4, 4, scene.objects, albedo, 0, 0, kGIMetaOutputAlbedo, false, nullptr), 21);
    GLES_CHILD_CHECK(AllTexelsAre(albedo, 16, 188, 137, 255, 255), 22);
    SetManagerInContext(kScriptMapperSlot, nullptr);
    return 0;
}

// A stand-in terrain: any object with the chosen id, its base-map material and GI quad given here.
struct FakeTerrain
{
    InstanceID id = kInstanceIDNone;
    Material* baseMap = nullptr;
    Mesh* quad = nullptr;
};
// Shared by the scenario and the fake module, which reads it on each query. Changing a field
// therefore affects the next render without installing the module again.
FakeTerrain s_Terrain;

// Recognises a terrain purely by instance id, so a bare game object can play the part. The
// material and quad queries ignore their argument and answer for the one terrain in s_Terrain.
class FakeTerrainModule final : public TerrainModuleInterface
{
public:
    Object* AsTerrainObject(Object* object) const override { return object != nullptr && object->GetInstanceID() == s_Terrain.id ? object : nullptr; }
    Material* GetTerrainBaseMapMaterial(Object*) const override { return s_Terrain.baseMap; }
    Mesh* GetTerrainGIQuadMesh(Object*) const override { return s_Terrain.quad; }
};

void InstallFakeTerrain()
{
    // The terrain interface is handed a pointer to the module, so the module has to outlive this
    // function; a static local does.
    static FakeTerrainModule s_Module;
    SetTerrainInterface(&s_Module);
}

// Compares exactly, since the values are stored and read back without arithmetic. On a mismatch it
// prints the four values found, as the check alone would not tell them.
bool MainTexIs(Material& material, float sx, float sy, float ox, float oy)
{
    const TovanTexEnv& env = material.GetSavedProperties().m_TexEnvs[FastPropertyName::FromName("_MainTex")];
    if (env.m_Scale[0] == sx && env.m_Scale[1] == sy && env.m_Offset[0] == ox && env.m_Offset[1] == oy)
        return true;
    fprintf(stderr, "_MainTex %f %f %f %f\n", env.m_Scale[0], env.m_Scale[1], env.m_Offset[0], env.m_Offset[1]);
    return false;
}

// A terrain draws its GI quad with its base-map material, whose main texture takes the record's
// scale and offset only while it is drawn; without a quad nothing is drawn and nothing is reset.
int ATerrainDrawsItsQuad(GfxDeviceGLES&)
{
    Scene scene;
    GLES_CHILD_CHECK(BuildScene(scene, false), 20);
    GameObject* terrain = NewObject<GameObject>();
    // The terrain borrows the material and the quad of the mesh renderer's scene. The renderer
    // itself is not drawn: its record stays in scene.objects, and the list passed below holds the
    // terrain alone.
    s_Terrain = {terrain->GetInstanceID(), scene.material, scene.renderer->GetCachedMesh()};
    InstallFakeTerrain();
    MetaPassObjectList objects(kMemTempAlloc);
    // The scale (2, 3) and offset (0.5, 0.25) differ from the neutral (1, 1) and (0, 0) in all
    // four numbers, so it can be told whether each of them was applied or put back.
    objects.push_back(MetaPassObject{terrain->GetInstanceID(), Vector4f(1, 1, 0, 0), {2, 3}, {0.5f, 0.25f}});

    uint8_t albedo[4 * 4 * 4];
    GLES_CHILD_CHECK(RenderGIAlbedo(4, 4, objects, albedo, 0, 0, kGIMetaOutputAlbedo, false, nullptr), 21);
    GLES_CHILD_CHECK(AllTexelsAre(albedo, 16, 188, 137, 255, 255), 22);
    // After a complete draw the material is neutral again. This also gives the second render a
    // known start.
    GLES_CHILD_CHECK(MainTexIs(*scene.material, 1, 1, 0, 0), 23);

    // Takes only the quad away; the terrain is still recognised and still has its material.
    s_Terrain.quad = nullptr;
    GLES_CHILD_CHECK(RenderGIAlbedo(4, 4, objects, albedo, 0, 0, kGIMetaOutputAlbedo, false, nullptr), 24);
    GLES_CHILD_CHECK(AllTexelsAre(albedo, 16, 0, 0, 0, 0), 25);
    // The scale and offset are thus applied before the quad is asked for, and the missing quad
    // ends the work ahead of the reset. Code that shares this material afterwards sees (2, 3) and
    // (0.5, 0.25).
    GLES_CHILD_CHECK(MainTexIs(*scene.material, 2, 3, 0.5f, 0.25f), 26);
    return 0;
}

// The Meta pass hash follows only the properties the Meta pass reads, and a shader without a Meta
// pass gives zero.
int MetaPassHashOfWhatThePassReads(GfxDeviceGLES&)
{
    Shader* shader = LoadMetaShader(kTintDescription, kTintSource);
    GLES_CHILD_CHECK(shader != nullptr && shader->IsSupported(), 20);
    Material* material = Material::CreateMaterial(shader, 0);
    TovanPropertySheet& properties = material->GetSavedProperties();
    // One property the Meta pass reads and two it doesn't, one of them a colour and one a float,
    // so both kinds of unread value are covered.
    properties.m_Colors[FastPropertyName::FromName("_MetaTint")] = TovanColor{1, 0.5f, 0.25f, 1};
    properties.m_Colors[FastPropertyName::FromName("_Unread")] = TovanColor{0, 1, 0, 1};
    properties.m_Floats[FastPropertyName::FromName("_UnreadToo")] = 2.0f;
    const Hash128 reference = ComputeMaterialMetaPassHash(material);
    // The Meta pass hash must also differ from the full material hash, which takes in the unread
    // properties as well.
    GLES_CHILD_CHECK(reference != Hash128() && reference != ComputeMaterialHash(material), 21);

    properties.m_Floats[FastPropertyName::FromName("_UnreadToo")] = 3.0f;
    properties.m_Colors[FastPropertyName::FromName("_Unread")] = TovanColor{0, 0, 1, 1};
    GLES_CHILD_CHECK(ComputeMaterialMetaPassHash(material) == reference, 22);
    // Only blue changes, from 0.25 to 0.5; a single channel of a property the pass reads is enough
    // to give another hash.
    properties.m_Colors[FastPropertyName::FromName("_MetaTint")] = TovanColor{1, 0.5f, 0.5f, 1};
    GLES_CHILD_CHECK(ComputeMaterialMetaPassHash(material) != reference, 23);

    Shader* forwardOnly = LoadMetaShader(kForwardOnlyDescription, kTintSource);
    GLES_CHILD_CHECK(forwardOnly != nullptr, 24);
    GLES_CHILD_CHECK(ComputeMaterialMetaPassHash(Material::CreateMaterial(forwardOnly, 0)) == Hash128(), 25);
    GLES_CHILD_CHECK(ComputeMaterialMetaPassHash(nullptr) == Hash128(), 26);
    return 0;
}

// Runs one scenario in a child process and expects exit code 0. The lambda copies the function
// pointer, so nothing refers to this function's locals from inside the child.
void ExpectPassesInChild(int (*scenario)(GfxDeviceGLES&))
{
    ChildResult result = RunInChild([scenario]() {
        // The environment is built up in order: shader runtime, renderer environment, then drawing
        // with packed shaders, and the GL device last, which calls the scenario. The scenario can
        // thus load shaders and create materials from its first line.
        EnsureShaderRuntime();
        rendertest::EnsureRendererEnvironment();
        // The linear colour space set here is what the controls scenario reads back as 1 in its
        // last channel.
        cameragltest::InstallPackedShaderDrawing(kLinearColorSpace);
        cameragltest::SoftwareGLRun options;
        // The emission path renders into a render texture, so the run has to provide for them.
        options.renderTextures = true;
        return cameragltest::RunOnSoftwareGL(options, scenario);
    });
    // The output is shown with a failure because the texel checks print the differing values to
    // stderr, and the exit code alone doesn't carry them.
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
}

TEST(GIAlbedoPixels, AQuadGivesItsAlbedoInSRGBBytesAndItsEmissionInHalves)
{
    gialbedopixels::ExpectPassesInChild(gialbedopixels::AlbedoAndEmissionOfAQuad);
}

TEST(GIAlbedoPixels, AnEmptyMaterialSlotDrawsWithTheDefaultMaterial)
{
    gialbedopixels::ExpectPassesInChild(gialbedopixels::AnEmptySlotDrawsWithTheDefaultMaterial);
}

TEST(GIAlbedoPixels, ATerrainDrawsItsQuadWithItsBaseMapScaledOnlyWhileDrawn)
{
    gialbedopixels::ExpectPassesInChild(gialbedopixels::ATerrainDrawsItsQuad);
}

TEST(GIAlbedoPixels, TheMetaPassHashFollowsOnlyThePropertiesThePassReads)
{
    gialbedopixels::ExpectPassesInChild(gialbedopixels::MetaPassHashOfWhatThePassReads);
}

TEST(GIAlbedoPixels, ThePassSeesItsControlsAndTheDeviceStateIsRestored)
{
    gialbedopixels::ExpectPassesInChild(gialbedopixels::ControlsAndDeviceState);
}

// The sample game's first frame as the builder stores it, read back through the persistent
// manager: the values the frame's pixel check computes its expectations from must be the ones the
// player loads. Runs in a child: the loaded objects and managers are process-wide.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/CurrentDirectory.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/NullGfxDevice.h"
#include "Runtime/Camera/Environment/RenderSettings.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Camera/Light/Light.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Runtime/Serialization/GlobalGameManagerLoading.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "tools/data-folder-builder/DataFolderBuilder.h"

namespace
{
// The tolerance is absolute. It suits the values compared here, up to 100, where neighbouring
// floats lie less than 0.00001 apart. A NaN compares as not near.
bool Near(float a, float b) { return std::fabs(a - b) < 1e-4f; }

// Goes through the local IDs 1 to 63 of a file in rising order, turns each into an instance ID and
// returns the first object whose class is T or derives from it. It returns null when none matches.
// An object stored under local ID 64 or higher is not found, so content that grows past that needs
// a higher limit.
template <class T>
T* FirstLoaded(const char* path)
{
    for (int64_t local = 1; local < 64; ++local)
    {
        InstanceID id = GetPersistentManager().GetInstanceIDFromPathAndLocalID(path, local);
        Object* object = DereferenceInstanceID(id);
        // The type check has to come before the cast, since the IDs of a file lead to objects of
        // many classes.
        if (object != nullptr && object->IsDerivedFrom(T::GetTypeStatic()))
            return static_cast<T*>(object);
    }
    return nullptr;
}

// Exit codes: 0 passed, 10 + n set-up step n, 20 + n check n.
int ReadTheStoredFrame(bool linear)
{
    // The set-up goes from the object model through the capabilities record, the device and the
    // file system to the builder, and then on to the managers that read the result back.
    playertests::EnsurePlayerObjectModel();
    // Texture sizes consult the capabilities record, as the builder's own start makes it.
    CreateGraphicsCapsInstance();
    // Meshes and textures go to a device when they load: the null device takes them.
    GfxDevice* device = CreateNullGfxDevice();
    // The same null device is installed as both the current and the real device, so code that asks
    // for either one gets it.
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
    CreateFileSystem();
    TemporaryFolder folder;
    CHILD_CHECK_CODE(databuilder::WriteDataFolder(folder.Path(), databuilder::SampleGameDataFolder(linear)), 11);
    // The two manager files are named without a folder in the load call below, so the built folder
    // has to be the current directory by then.
    SetCurrentDirectory(folder.Path().c_str());
    CreateAsyncReadManager();
    CreatePersistentManager();
    (void)LoadGlobalGameManagersAndAssets("globalgamemanagers", "globalgamemanagers.assets", (1u << kPlayerSettingsSlot) | (1u << kQualitySettingsSlot) | (1u << kScriptMapperSlot) |
                                                                                           (1u << kGraphicsSettingsSlot));

    // The loader's result is dropped above. Whether the managers are in place is checked here
    // instead.
    PlayerSettings* player = GetPlayerSettingsPtr();
    QualitySettings* quality = GetQualitySettingsPtr();
    // A level count of zero has to fail here, because the loop over the quality levels would then
    // check nothing and pass.
    CHILD_CHECK_CODE(player != nullptr && quality != nullptr && quality->GetLevelCount() > 0, 12);
    CHILD_CHECK_CODE(player->defaultScreenWidth == 320 && player->defaultScreenHeight == 240 && !player->defaultIsFullScreen, 21);
    // The one stored value checked here that follows the parameter: 1 for a linear build, 0 for a
    // gamma build. The other expectations are the same for both.
    CHILD_CHECK_CODE(player->GetColorSpace() == (linear ? 1 : 0), 22);
    CHILD_CHECK_CODE(player->displayResolutionDialog == 0, 53);
    // The first frame the player presents is the game's: no start-up splash before it.
    CHILD_CHECK_CODE(!player->GetSplashScreenSettings().m_ShowTovanSplashScreen, 47);
    // The levels are all checked, so the frame's settings do not depend on which level is the
    // current one.
    for (int32_t level = 0; level < quality->GetLevelCount(); ++level)
    {
        const QualitySetting& setting = quality->GetLevel(level);
        CHILD_CHECK_CODE(setting.pixelLightCount == 1 && setting.antiAliasing == 0 && setting.vSyncCount == 0, 23);
        // Hard shadows in the largest map, one cascade, out to 20 units.
        CHILD_CHECK_CODE(setting.shadows == 1 && setting.shadowResolution == 3 && setting.shadowCascades == 1 && Near(setting.shadowDistance, 20.0f), 54);
    }

    // The hidden shaders the camera road and immediate-mode GUI find by name.
    ScriptMapper* mapper = GetScriptMapperPtr();
    CHILD_CHECK_CODE(mapper != nullptr, 13);
    // These names share exit code 46, so the code says that a shader is missing but not which one.
    for (const char* name : {"Hidden/InternalErrorShader", "Hidden/InternalClear", "Hidden/Internal-Colored", "Hidden/BlitCopy", "Hidden/ConvertTexture", "Hidden/Internal-GUITexture",
                             "Hidden/CubeBlur", "Hidden/CubeCopy", "Hidden/CubeBlend", "Hidden/Internal-GUITextureClip",
                             "Hidden/Internal-GUITextureClipText", "Hidden/Internal-GUITextureBlit", "Hidden/Internal-GUIRoundedRect", "Hidden/VideoDecode",
                             "Hidden/Internal-CombineDepthNormals"})
        CHILD_CHECK_CODE(mapper->FindShader(core::string(name)) != nullptr, 46);

    // Directional lights with cascaded maps resolve them on screen with the graphics settings'
    // shader: enabled, with the hard pass first and the three filter-tagged ones.
    GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    CHILD_CHECK_CODE(graphics != nullptr, 14);
    const BuiltinShaderSettings& screenSpaceShadows = graphics->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows);
    Shader* maskShader = screenSpaceShadows.m_Shader;
    // The conditions are in this order so that the shader's name is read after the pointer has
    // been found not to be null.
    CHILD_CHECK_CODE(screenSpaceShadows.m_Mode != 0 && maskShader != nullptr && maskShader->GetShaderName() == "Hidden/Internal-ScreenSpaceShadows", 48);
    const ParsedShader* maskPasses = maskShader->GetParsedForm();
    // With a single subshader there is no choice between several, so the passes examined below are
    // those of subshader 0.
    CHILD_CHECK_CODE(maskPasses != nullptr && maskPasses->GetSubShaderCount() == 1, 49);
    const SubShader& maskSubShader = maskPasses->GetSubShader(0);
    CHILD_CHECK_CODE(maskSubShader.GetPassCount() == 4, 50);
    // Tags are stored as numeric IDs, so the name is turned into one first. The check for a
    // positive ID matters: with an ID that stands for no tag, the test that pass 0 lacks the tag
    // would succeed without proving anything.
    const int32_t filterTag = FindShaderTagID("ShadowmapFilter");
    CHILD_CHECK_CODE(filterTag > 0 && maskSubShader.GetPass(0)->m_Tags.tags.count(filterTag) == 0, 51);
    const char* const filters[] = {"PCF_SOFT", "PCF_SOFT_FORCE_INV_PROJECTION_IN_PS", "HardShadow_FORCE_INV_PROJECTION_IN_PS"};
    // Pass 0 is the untagged one, so pass n is compared with filters[n - 1]: pass 1 must carry
    // PCF_SOFT and pass 3 HardShadow_FORCE_INV_PROJECTION_IN_PS. The tag's value is an ID as well,
    // hence the second lookup. The same names in another order would fail.
    for (int32_t pass = 1; pass < 4; ++pass)
    {
        const auto& tags = maskSubShader.GetPass(pass)->m_Tags.tags;
        const auto found = tags.find(filterTag);
        CHILD_CHECK_CODE(found != tags.end() && found->second == FindShaderTagID(filters[pass - 1]), 52);
    }

    // The objects of the scene are looked up under the file's full path.
    const std::string level0 = folder.Path() + "/level0";
    Camera* camera = FirstLoaded<Camera>(level0.c_str());
    CHILD_CHECK_CODE(camera != nullptr, 24);
    CHILD_CHECK_CODE(camera->GetClearFlags() == kCameraClearSolidColor, 25);
    const ColorRGBAf background = camera->GetBackgroundColor();
    CHILD_CHECK_CODE(Near(background.r, 0.25f) && Near(background.g, 0.5f) && Near(background.b, 0.75f) && Near(background.a, 1.0f), 26);
    CHILD_CHECK_CODE(Near(camera->GetFov(), 60.0f) && Near(camera->GetNear(), 0.3f) && Near(camera->GetFar(), 100.0f), 27);
    CHILD_CHECK_CODE(!camera->GetAllowHDR() && !camera->GetAllowMSAA() && camera->GetRenderingPath() == kRenderingPathForward, 28);
    // The camera holds no position of its own; it comes from the Transform on the same game
    // object.
    const Vector3f eye = camera->GetGameObject().QueryComponent<Transform>()->GetPosition();
    CHILD_CHECK_CODE(Near(eye.x, 1.5f) && Near(eye.y, 1.5f) && Near(eye.z, 2.0f), 29);
    // The settings the content leaves alone keep a new component's defaults: a camera that never
    // renders has an empty viewport.
    const Rectf viewport = camera->GetNormalizedViewportRect();
    // Compared exactly and not with Near, as 0 and 1 have exact float values.
    CHILD_CHECK_CODE(viewport.x == 0.0f && viewport.y == 0.0f && viewport.width == 1.0f && viewport.height == 1.0f, 45);

    Light* light = FirstLoaded<Light>(level0.c_str());
    CHILD_CHECK_CODE(light != nullptr && light->GetLightType() == kLightDirectional && Near(light->GetIntensity(), 1.0f), 30);
    const ColorRGBAf lightColor = light->GetLightData().m_Color;
    CHILD_CHECK_CODE(Near(lightColor.r, 1.0f) && Near(lightColor.g, 0.95f) && Near(lightColor.b, 0.9f), 31);
    // The light shines along its forward axis: away from (-1, 2, 3)/sqrt(14).
    const Quaternionf rotation = light->GetGameObject().QueryComponent<Transform>()->GetRotation();
    // Turning the z axis by the stored rotation gives the direction in which the light travels.
    // The square root of 14 is about 3.742, so the expected vector is about (0.267, -0.535,
    // -0.802), which has length 1.
    const Vector3f forward = RotateVectorByQuaternion(rotation, Vector3f(0.0f, 0.0f, 1.0f));
    const float norm = std::sqrt(14.0f);
    CHILD_CHECK_CODE(Near(forward.x, 1.0f / norm) && Near(forward.y, -2.0f / norm) && Near(forward.z, -3.0f / norm), 32);
    const ShadowSettings& shadows = light->GetLightData().m_Shadows;
    // The strength must match, while the two biases only have an upper limit: values up to 0.05
    // pass, and larger ones could visibly shift the edge of the shadow.
    CHILD_CHECK_CODE(shadows.m_Type == 1 && Near(shadows.m_Strength, 1.0f) && shadows.m_Bias <= 0.05f && shadows.m_NormalBias <= 0.05f, 55);

    RenderSettings* settings = FirstLoaded<RenderSettings>(level0.c_str());
    // With fog off and no skybox material, the ambient sky colour checked next is what the scene
    // adds besides its light.
    CHILD_CHECK_CODE(settings != nullptr && !settings->GetUseFog() && settings->GetAmbientMode() == 3 && settings->GetSkyboxMaterialID() == kInstanceIDNone, 43);
    const ColorRGBAf ambient = settings->GetAmbientSkyColor();
    CHILD_CHECK_CODE(Near(ambient.r, 0.2f) && Near(ambient.g, 0.2f) && Near(ambient.b, 0.25f), 44);

    MeshFilter* filter = FirstLoaded<MeshFilter>(level0.c_str());
    CHILD_CHECK_CODE(filter != nullptr, 33);
    Mesh* mesh = filter->GetMeshPPtr();
    // These are the counts of a box whose faces share no vertices: 6 faces with 4 corners make 24
    // vertices, and 6 faces with 2 triangles of 3 corners make 36 indices.
    CHILD_CHECK_CODE(mesh != nullptr && mesh->GetVertexCount() == 24 && mesh->GetIndexCount() == 36, 34);
    MeshRenderer* renderer = FirstLoaded<MeshRenderer>(level0.c_str());
    CHILD_CHECK_CODE(renderer != nullptr, 35);
    Material* material = FirstLoaded<Material>(level0.c_str());
    // The search finds the first material of the file. Comparing its ID with the renderer's first
    // slot proves that it is the one the mesh is drawn with, so the shader and texture checks
    // below are about the visible object.
    CHILD_CHECK_CODE(material != nullptr && renderer->GetMaterial(0).GetInstanceID() == material->GetInstanceID(), 36);
    Shader* shader = material->GetShader();
    CHILD_CHECK_CODE(shader != nullptr && shader->GetShaderName() == "SampleGame/LitTexture", 37);
    // The saved textures are keyed by property name, so the name is converted to a
    // FastPropertyName for the lookup.
    const TovanPropertySheet::TexEnvMap& textures = material->GetSavedProperties().m_TexEnvs;
    const auto mainTexture = textures.find(FastPropertyName::FromName("_MainTex"));
    CHILD_CHECK_CODE(mainTexture != textures.end(), 38);
    // The slot holds a reference, not a texture. It is followed by its ID, and the class is
    // checked before the cast to Texture2D.
    Object* texture = DereferenceInstanceID(mainTexture->second.m_Texture.GetInstanceID());
    CHILD_CHECK_CODE(texture != nullptr && texture->IsDerivedFrom(Texture2D::GetTypeStatic()), 42);
    Texture2D& texels = *static_cast<Texture2D*>(texture);
    CHILD_CHECK_CODE(texels.GetDataWidth() == 2 && texels.GetDataHeight() == 2 && texels.GetFilterMode() == 0 && texels.GetWrapModeU() == 1, 39);
    // Bottom row first: red and green, then blue and yellow.
    CHILD_CHECK_CODE(texels.GetTextureData() != nullptr && texels.GetTextureData()->data.size() >= 16, 40);
    const uint8_t* bytes = texels.GetTextureData()->data.data();
    // Four bytes make a texel, so the 2 by 2 image takes 16 bytes and the texels begin at 0, 4, 8
    // and 12. Byte 0 is the red of the first texel and byte 5 the green of the second. Byte 10 is
    // the blue of the third, and bytes 12 and 13 are the red and green that make the fourth
    // yellow. As fractions, 204 is 0.8 and 51 is 0.2.
    CHILD_CHECK_CODE(bytes[0] == 204 && bytes[1] == 51 && bytes[4] == 51 && bytes[5] == 204 && bytes[10] == 204 && bytes[12] == 204 && bytes[13] == 204, 41);
    // _exit does not flush the C streams, so this is done by hand to keep messages from being
    // lost.
    fflush(stderr);
    // The child ends here: the loaded objects and managers go with the process.
    _exit(0);
}
}

// Reads the file in binary through stream-buffer iterators, which skip no white space, so the
// string holds the exact bytes. A file that cannot be opened gives an empty string and no error,
// which the caller has to allow for.
std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Exit codes: 0 passed, 11 and 12 a write failed, 21 the second build differs from the first.
int WriteTheFolderTwice()
{
    // The same start as in the reading child, but without the read and persistent managers: this
    // child compares raw bytes and loads nothing back itself.
    playertests::EnsurePlayerObjectModel();
    CreateGraphicsCapsInstance();
    GfxDevice* device = CreateNullGfxDevice();
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
    CreateFileSystem();
    TemporaryFolder folder;
    CHILD_CHECK_CODE(databuilder::WriteDataFolder(folder.Path(), databuilder::SampleGameDataFolder(false)), 11);
    // The first build's bytes are kept in memory, because the second build writes to the same
    // folder and replaces the files.
    const std::string level = FileBytes(folder.Path() + "/level0");
    const std::string managers = FileBytes(folder.Path() + "/globalgamemanagers");
    CHILD_CHECK_CODE(databuilder::WriteDataFolder(folder.Path(), databuilder::SampleGameDataFolder(false)), 12);
    // Two files that cannot be read would compare as equal empty strings, so the first level file
    // must also have content.
    CHILD_CHECK_CODE(!level.empty() && FileBytes(folder.Path() + "/level0") == level && FileBytes(folder.Path() + "/globalgamemanagers") == managers, 21);
    fflush(stderr);
    _exit(0);
}

TEST(SampleFrameContent, WritingOverAnEarlierBuildReadsNothingOfItAndGivesTheSameFiles)
{
    ChildResult result = RunInChild([]() { return WriteTheFolderTwice(); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // Equal bytes alone would not show that the builder had tried to read the earlier files, so
    // the child's output is searched for a read complaint too.
    EXPECT_EQ(result.output.find("Cannot read"), std::string::npos) << result.output;
}

TEST(SampleFrameContent, StoresTheFrameThePixelCheckComputes)
{
    // Each colour space gets its own child, so the second run starts without the managers and
    // objects of the first. A failure in the gamma run does not stop the linear one, and the
    // prefix tells them apart.
    for (bool linear : {false, true})
    {
        ChildResult result = RunInChild([linear]() { return ReadTheStoredFrame(linear); });
        EXPECT_EQ(result.exitCode, 0) << (linear ? "linear: " : "gamma: ") << result.output;
    }
}

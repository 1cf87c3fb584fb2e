/*
 * Builds and tears down the surroundings for halo and flare tests, makes shaders, textures and
 * game objects for them, and decodes the vertices they check. SetUp runs the base fixture first
 * and TearDown runs it last, with the rest undone in between. What the New functions make is
 * recorded in objects or owned, and TearDown empties both lists. The readers at the end share one
 * vertex layout of 24 bytes: position at 0, colour at 12 and texture coordinate at 16.
 */
#include "Runtime/Camera/HalosAndFlares/Tests/HalosAndFlaresTestSupport.h"
#include <cstring>
#include "Runtime/Camera/HalosAndFlares/FlareManager.h"
#include "Runtime/Camera/HalosAndFlares/HaloManager.h"
#include "Runtime/Camera/HalosAndFlares/HalosAndFlaresWiring.h"
#include "Runtime/Camera/Component/RenderManagerCameras.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"

namespace haloflaretest
{
void HalosAndFlaresTest::SetUp()
{
    CameraTest::SetUp();
    if (!JobSystemExists())
        CreateJobSystem(2);
    shaderruntimetests::EnsureShaderObjectModel();
    // The camera library's wiring row makes it in the player.
    RenderManager::Create();
    CreateDefaultPassContext();
    graphicsSettings = NewObject<GraphicsSettings>();
    SetManagerInContext(kGraphicsSettingsSlot, graphicsSettings);
    // The camera fixture empties its hook table: start every slot from its default.
    RemoveHalosAndFlaresWiring();
    InstallHalosAndFlaresWiring();
    CreateHaloManager();
    FlareManager::Destroy();
}

void HalosAndFlaresTest::TearDown()
{
    // Game objects go first, while the halo manager, the flare registry and the wiring that their
    // components may still use are in place.
    for (GameObject* go : objects)
        DestroyGameObjectHierarchy(*go);
    objects.clear();
    GetRenderManager().SetCurrentCameraOnly(nullptr);
    FlareManager::Destroy();
    DestroyHaloManager();
    RemoveHalosAndFlaresWiring();
    // Objects are held by ID instead of by pointer, so one that a test has already destroyed is
    // not found and is skipped.
    for (InstanceID id : owned)
    {
        if (Object* object = FindObjectInIdMap(id))
            DestroySingleObject(object);
    }
    owned.clear();
    SetManagerInContext(kGraphicsSettingsSlot, nullptr);
    DestroySingleObject(graphicsSettings);
    DestroyDefaultPassContext();
    CameraTest::TearDown();
}

Shader* HalosAndFlaresTest::NewShader(const std::string& name, int passCount)
{
    std::vector<shaderruntimetests::PassDesc> passes(static_cast<size_t>(passCount));
    for (int i = 0; i < passCount; ++i)
        passes[size_t(i)].name = "P" + std::to_string(i);
    // The serialized form has to be filled before the two awake calls, which bring the shader up
    // from it.
    Shader* shader = NewObject<Shader>();
    shaderruntimetests::FillSerializedShader(*shader->GetSerializedForm(), name, {shaderruntimetests::SubShaderDesc(passes)});
    shader->AwakeFromLoadThreaded();
    shader->AwakeFromLoad(kDidLoadFromDisk);
    owned.push_back(shader->GetInstanceID());
    return shader;
}

Texture2D* HalosAndFlaresTest::NewTexture(int width, int height)
{
    Texture2D* texture = NewObject<Texture2D>();
    EXPECT_TRUE(texture->InitTexture(width, height, TextureFormat(4), 0, 1, 1));
    owned.push_back(texture->GetInstanceID());
    return texture;
}

// There is no Activate call here: NewComponentAt makes it once the component is attached, and only
// when asked to.
GameObject* HalosAndFlaresTest::NewGameObjectAt(const Vector3f& position)
{
    GameObject* go = NewObject<GameObject>();
    Transform* transform = NewObject<Transform>();
    go->AppendComponent(transform);
    transform->SetPosition(position);
    objects.push_back(go);
    return go;
}

void HalosAndFlaresTest::MakeCurrent(Camera* camera)
{
    GetRenderManager().SetCurrentCameraOnly(camera);
}

int32_t ApplyTestPass(Material&, int32_t, ShaderPassContext&)
{
    return 1 | 4 | 8;
}

// The bytes are copied out because the buffer promises no alignment for a wider type. Vertex 2 has
// its colour at 2 * 24 + 12 = 60. The index is not checked against the buffer's size, so the
// caller must keep it in range.
uint32_t ColorAt(const std::vector<uint8_t>& vertices, size_t vertex)
{
    uint32_t color = 0;
    std::memcpy(&color, vertices.data() + vertex * 24 + 12, 4);
    return color;
}

Vector3f PositionAt(const std::vector<uint8_t>& vertices, size_t vertex)
{
    float p[3];
    std::memcpy(p, vertices.data() + vertex * 24, 12);
    return Vector3f(p[0], p[1], p[2]);
}

void UVAt(const std::vector<uint8_t>& vertices, size_t vertex, float& u, float& v)
{
    float uv[2];
    std::memcpy(uv, vertices.data() + vertex * 24 + 16, 8);
    u = uv[0];
    v = uv[1];
}
}

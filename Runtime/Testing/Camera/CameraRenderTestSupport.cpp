/*
 * Builds and takes down the engine state that a camera render test draws with, and makes shaders
 * and render textures for it. SetUp adds to the base fixture, so it runs after the base SetUp, and
 * TearDown finishes before the base TearDown. NewShader and NewRenderTexture note the IDs of what
 * they make in owned; TearDown destroys those after the scene's objects and before the managers
 * and the surface map.
 */
#include "Runtime/Testing/Camera/CameraRenderTestSupport.h"
#include "Runtime/Camera/CameraRender/ImageEffectBlits.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Texture/RenderSurfaceMap.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/SerializedTextureProperty.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"

namespace camerarendertest
{
void CameraRenderTest::SetUp()
{
    CameraTest::SetUp();
    shaderruntimetests::EnsureShaderObjectModel();
    CreateRenderSurfaceMap();
    CreateTempRenderTexturePool();
    CreateDefaultPassContext();
    mapper = NewObject<ScriptMapper>();
    SetManagerInContext(kScriptMapperSlot, mapper);
    graphicsSettings = NewObject<GraphicsSettings>();
    SetManagerInContext(kGraphicsSettingsSlot, graphicsSettings);
    quality = NewObject<QualitySettings>();
    quality->Reset();
    SetManagerInContext(kQualitySettingsSlot, quality);
    // The caps are one shared object, so these values would reach later tests if TearDown did not
    // put a default GraphicsCaps back.
    GraphicsCaps& caps = GetGraphicsCaps();
    for (int format : {1, 2, 7, 8, 22})
        caps.renderTextureFormatSupport[format] = true;
    caps.maxRenderTargets = 8;
    caps.hasDepthTextures = true;
}

void CameraRenderTest::TearDown()
{
    // While the camera hooks still destroy what they made for the cameras.
    for (GameObject* go : objects)
        DestroyGameObjectHierarchy(*go);
    objects.clear();
    CleanupBlitMaterials();
    // No texture should still be the active target when the pool and the owned textures go.
    RenderTexture::SetActive(nullptr);
    GetTempRenderTexturePool()->ReleaseAllTempBuffers();
    DeleteTempRenderTexturePool();
    DestroyDefaultPassContext();
    // IDs instead of pointers let a test destroy an object itself: its ID is then no longer found
    // and is skipped.
    for (InstanceID id : owned)
    {
        if (Object* object = FindObjectInIdMap(id))
            DestroySingleObject(object);
    }
    owned.clear();
    // The slots are emptied before the managers are destroyed, so that no lookup finds a dead one.
    SetManagerInContext(kScriptMapperSlot, nullptr);
    SetManagerInContext(kGraphicsSettingsSlot, nullptr);
    SetManagerInContext(kQualitySettingsSlot, nullptr);
    DestroySingleObject(mapper);
    DestroySingleObject(graphicsSettings);
    DestroySingleObject(quality);
    DestroyRenderSurfaceMap();
    GetGraphicsCaps() = GraphicsCaps();
    CameraTest::TearDown();
}

Shader* CameraRenderTest::NewShader(const std::string& name, int passCount, bool registered)
{
    // passCount becomes the vector's length and so must not be negative; 3 gives passes P0, P1 and
    // P2.
    std::vector<shaderruntimetests::PassDesc> passes(static_cast<size_t>(passCount));
    for (int i = 0; i < passCount; ++i)
        passes[size_t(i)].name = "P" + std::to_string(i);
    Shader* shader = NewObject<Shader>();
    shaderruntimetests::FillSerializedShader(*shader->GetSerializedForm(), name, {shaderruntimetests::SubShaderDesc(passes)});
    SerializedTextureProperty white;
    white.m_DefaultName = "white";
    white.m_TexDim = 2;
    // The property has to be in the serialized form before the awake calls below load the shader.
    shader->GetSerializedForm()->m_PropInfo.AddTexture("_MainTex", "Source", dynamic_array<core::string>(kMemTempAlloc), white);
    shader->AwakeFromLoadThreaded();
    shader->AwakeFromLoad(kDidLoadFromDisk);
    owned.push_back(shader->GetInstanceID());
    if (registered)
        mapper->AddShader(*shader);
    return shader;
}

RenderTexture* CameraRenderTest::NewRenderTexture(int width, int height, int format, int antiAliasing)
{
    RenderTexture* texture = NewObject<RenderTexture>();
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->SetColorFormat(format);
    texture->SetAntiAliasing(antiAliasing);
    texture->AwakeFromLoad(kDefaultAwakeFromLoad);
    (void)texture->Create();
    // The result of Create is dropped, so the texture is owned and returned even when creation
    // fails.
    owned.push_back(texture->GetInstanceID());
    return texture;
}

size_t CameraRenderTest::DrawCount() const
{
    // The count runs over what the device has recorded, so a test takes the difference of two
    // calls to see what one step drew.
    return device->Count("ImmediateEnd");
}
}

/*
 * Adds the two pieces a scripted pipeline needs: the pipeline's behaviour with its script, and a
 * skybox material for the level. Both functions look up existing settings objects first, create
 * what they need, and link the settings to it last. The files passed in must therefore already
 * hold those settings objects.
 */
#include "tools/data-folder-builder/RenderPipelineAssetScene.h"
#include "Runtime/Camera/Environment/RenderSettings.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Serialization/PreloadData.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "tools/data-folder-builder/DataFolderBuilderFiles.h"
#include "tools/data-folder-builder/SampleFrameContent.h"

namespace databuilder
{
const SkyboxColour kPipelineSkyboxColour = {64, 128, 192};

bool AddRenderPipelineAsset(FileUnderConstruction& managers, FileUnderConstruction& assets, const std::string& className)
{
    GraphicsSettings* graphics = static_cast<GraphicsSettings*>(managers.Find(GraphicsSettings::GetTypeStatic()));
    PreloadData* preload = static_cast<PreloadData*>(assets.Find(PreloadData::GetTypeStatic()));
    // Each step runs only if the one before it succeeded, so the single null check on `asset`
    // covers all four pointers. Without the settings or the preload data, nothing is added to
    // `assets`.
    MonoScript* script = graphics != nullptr && preload != nullptr ? assets.Add<MonoScript>() : nullptr;
    MonoBehaviour* asset = script != nullptr ? assets.Add<MonoBehaviour>() : nullptr;
    if (asset == nullptr)
    {
        ErrorStringFormat("The data-folder builder cannot store the render pipeline asset of class '%s'", className.c_str());
        return false;
    }
    script->SetName(className.c_str());
    script->Init(core::string(), core::string(className.c_str()), core::string(), core::string("Assembly-CSharp.dll"), false);
    asset->SetName(className.c_str());
    asset->BindScriptBeforeRead(script->GetInstanceID(), script);
    // The script has to be listed ahead of the behaviour that uses it.
    preload->GetAssets().push_back(PPtr<Object>(script));
    preload->GetAssets().push_back(PPtr<Object>(asset));
    graphics->SetCustomRenderPipeline(asset->GetInstanceID());
    return true;
}

bool AddOneColourSkybox(FileUnderConstruction& level)
{
    RenderSettings* settings = static_cast<RenderSettings*>(level.Find(RenderSettings::GetTypeStatic()));
    Shader* shader = settings != nullptr ? AddPackedShader(level, "Test-PipelineSkybox.json") : nullptr;
    Material* material = shader != nullptr ? level.Add<Material>() : nullptr;
    if (material == nullptr)
    {
        ErrorString("The data-folder builder cannot give the level its one-colour skybox");
        return false;
    }
    material->SetName("OneColourSkybox");
    material->SetShader(shader);
    // The name must be registered before it can serve as the key of the colour map.
    FastPropertyName colour;
    colour.Register("_Color");
    const SkyboxColour& c = kPipelineSkyboxColour;
    // Bytes become fractions of 255: 64, 128 and 192 give about 0.251, 0.502 and 0.753, with full
    // alpha.
    material->GetSavedProperties().m_Colors[colour] = TovanColor{c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f};
    // Comes last, so a failure above leaves the level's previous skybox in place.
    settings->SetSkyboxMaterial(material);
    return true;
}
}

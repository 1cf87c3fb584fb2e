/*
 * Writes a game's data folder from a DataFolderDescription: the global managers, a level and a
 * shared assets file for each scene, and on request the built-in resources. WriteDataFolder is the
 * entry; it makes a persistent manager if there is none, then calls the three writers in that
 * order and stops at the first failure. Each writer fills FileUnderConstruction objects in memory
 * and calls Write only when their contents are complete, so references between objects can be set
 * beforehand. The remaining functions build ready-made descriptions or the game objects and assets
 * the writers need.
 */
#include "tools/data-folder-builder/DataFolderBuilder.h"
#include "tools/data-folder-builder/LightProbeResource.h"
#include "Runtime/Camera/LightProbes/LightProbes.h"
#include <cstdio>
#include <memory>
#include "Modules/TovanConnect/TovanConnectSettings.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Paths/PathNameUtility.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Files/FileHelpers.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/ShaderRuntime/ComputeShader.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/TextAsset.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/PreloadData.h"
#include "Runtime/Serialization/SerializedFileFormat.h"
#include "Runtime/Serialization/SerializedFileWriter.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "tools/data-folder-builder/BuiltinFont.h"
#include "tools/data-folder-builder/BuiltinSkin.h"
#include "tools/data-folder-builder/DataFolderBuilderFiles.h"
#include "tools/data-folder-builder/LightVolumeMeshes.h"
#include "tools/data-folder-builder/PrimitiveMeshes.h"
#include "tools/data-folder-builder/ReferenceFields.h"
#include "tools/data-folder-builder/RenderPipelineAssetScene.h"
#include "tools/data-folder-builder/SampleFrameContent.h"
#include "tools/shaderpack/ComputeShaderPack.h"
#include "tools/shaderpack/ShaderPack.h"

namespace databuilder
{
namespace
{
// The object a reference points to: none for an asset whose class the program lacks (that was
// logged when the asset was added). False, with an error logged, for an index outside the file's
// assets.
bool ResolveAsset(const std::vector<Object*>& assets, const FieldReference& reference, InstanceID& target)
{
    // The sign is tested before the cast, since a negative index would turn into a huge size_t.
    // With two assets, 0 and 1 are accepted and 2 is an error.
    if (reference.asset < 0 || size_t(reference.asset) >= assets.size())
    {
        ErrorStringFormat("The data-folder builder's reference field '%s' points to asset %d of a file that has %d", reference.field.c_str(),
            reference.asset, int(assets.size()));
        return false;
    }
    // A null entry is a class the program lacks; the reference is then stored as none and the
    // write goes on.
    target = assets[size_t(reference.asset)] != nullptr ? assets[size_t(reference.asset)]->GetInstanceID() : kInstanceIDNone;
    return true;
}

// The assets of one file, then their references to each other; null entries for classes the
// program lacks (logged). False when a reference names a field or an asset that does not exist.
bool AddAssets(FileUnderConstruction& file, const std::vector<AssetDescription>& assets, std::vector<Object*>& objects)
{
    for (const AssetDescription& asset : assets)
    {
        const RTTI* type = FindTypeByName(asset.className.c_str());
        Object* object = type != nullptr ? file.Add(type) : nullptr;
        if (object == nullptr)
            ErrorStringFormat("The data-folder builder cannot write an asset of class '%s'", asset.className.c_str());
        else
            object->SetName(asset.name.c_str());
        // Pushed even when null: references name assets by their position in the description, so a
        // skipped entry would shift the later ones.
        objects.push_back(object);
    }
    // A second pass, so that an asset can refer to one listed after it: asset 0 may point to asset
    // 1, which has no instance ID until the first pass has made it.
    for (size_t i = 0; i < assets.size(); ++i)
        for (const FieldReference& reference : assets[i].references)
        {
            InstanceID target = kInstanceIDNone;
            // Checked before the owner is tested for null, so a bad index fails even when the
            // object that holds the reference could not be made.
            if (!ResolveAsset(objects, reference, target))
                return false;
            if (objects[i] != nullptr && !SetReferenceField(*objects[i], reference.field.c_str(), target))
                return false;
        }
    return true;
}

// Sets each reference on every extra component of the root that has the field; the game object's
// and transform's links are the builder's own. False when a field is on none of them.
bool SetRootReferences(GameObject& root, size_t extraCount, const std::vector<Object*>& levelAssets, const std::vector<FieldReference>& references)
{
    for (const FieldReference& reference : references)
    {
        InstanceID target = kInstanceIDNone;
        if (!ResolveAsset(levelAssets, reference, target))
            return false;
        bool set = false;
        // AddGameObject puts the transform at index 0 and the extra components right after it.
        // With two extras and one script the components are transform, extra, extra, behaviour,
        // and the loop visits 1 and 2 only. Script behaviours are therefore out of reach here.
        for (size_t c = 1; c < root.GetComponentCount() && c <= extraCount; ++c)
        {
            Component& component = root.GetComponentAtIndex(c);
            if (!HasReferenceField(component, reference.field.c_str()))
                continue;
            if (!SetReferenceField(component, reference.field.c_str(), target))
                return false;
            // The search goes on after a match, so two components with the same field both get the
            // target.
            set = true;
        }
        if (!set)
        {
            ErrorStringFormat("The data-folder builder finds no extra component of '%s' with the reference field '%s'", root.GetName(),
                reference.field.c_str());
            return false;
        }
    }
    return true;
}

// A behaviour on the game object for each script; the scripts are not loaded here, so each
// behaviour only names its script.
void AddScriptBehaviours(FileUnderConstruction& file, GameObject& go, const std::vector<MonoScript*>& scripts)
{
    // Game objects that carry scripts are stored active, so that their scripts run once loaded.
    if (!scripts.empty())
        MarkStoredActive(go);
    for (MonoScript* script : scripts)
    {
        MonoBehaviour* behaviour = file.Add<MonoBehaviour>();
        if (behaviour == nullptr)
            continue;
        go.AppendComponentBare(behaviour);
        // The behaviour refers to the script by instance ID, so the script must already be in the
        // file when this runs.
        behaviour->BindScriptBeforeRead(script->GetInstanceID(), script);
    }
}

// The script assemblies by index: the engine's facade and core module, the optional engine
// modules (absent ones are skipped when loading), the never-loaded slot, then the game's own.
dynamic_array<core::string> GameAssemblyNames()
{
    // The position in this list is the assembly's index, so entries must not be reordered or left
    // out.
    dynamic_array<core::string> names;
    names.push_back(core::string("TovanEngine.dll"));
    names.push_back(core::string("TovanEngine.CoreModule.dll"));
    names.push_back(core::string("TovanEngine.TilemapModule.dll"));
    names.push_back(core::string("TovanEngine.ScreenCaptureModule.dll"));
    names.push_back(core::string("TovanEngine.ParticleSystemModule.dll"));
    names.push_back(core::string("TovanEngine.PhysicsModule.dll"));
    names.push_back(core::string("TovanEngine.AudioModule.dll"));
    names.push_back(core::string("TovanEngine.ImageConversionModule.dll"));
    names.push_back(core::string("TovanEngine.AnimationModule.dll"));
    names.push_back(core::string("TovanEngine.IMGUIModule.dll"));
    names.push_back(core::string("TovanEngine.TextRenderingModule.dll"));
    names.push_back(core::string("TovanEngine.TovanWebRequestModule.dll"));
    names.push_back(core::string("TovanEngine.WindModule.dll"));
    names.push_back(core::string("TovanEngine.UIModule.dll"));
    names.push_back(core::string("TovanEngine.VRModule.dll"));
    names.push_back(core::string("TovanEngine.Physics2DModule.dll"));
    names.push_back(core::string("TovanEngine.ParticlesLegacyModule.dll"));
    names.push_back(core::string("TovanEngine.ClothModule.dll"));
    names.push_back(core::string("TovanEngine.TerrainModule.dll"));
    names.push_back(core::string("TovanEngine.AIModule.dll"));
    names.push_back(core::string("TovanEngine.TovanConnectModule.dll"));
    names.push_back(core::string("TovanEngine.VideoModule.dll"));
    names.push_back(core::string("TovanEngine.DirectorModule.dll"));
    names.push_back(core::string("TovanEngine.VIVEREModule.dll"));
    names.push_back(core::string("TovanEngine.ClusterRendererModule.dll"));
    names.push_back(core::string("TovanEngine.ClusterInputModule.dll"));
    // The 26 names above take indices 0 to 25, so the numbered fillers start at 26 and run through
    // kLastEngineModuleAssemblyIndex. A name added above must raise this start by one, or the two
    // entries after the loop would move up an index.
    for (int32_t i = 26; i <= kLastEngineModuleAssemblyIndex; ++i)
        names.push_back(FormatString("TovanEngine.Module%d.dll", int(i)));
    names.push_back(core::string("Unused.dll"));
    names.push_back(core::string("Assembly-CSharp.dll"));
    return names;
}

// Builds levelN and sharedassetsN.assets for build index N. The order matters: scripts come before
// the roots whose behaviours name them, and level assets before the root references that point to
// them. The customizing hook sees the level last. False means that the scene is not complete and
// the folder should not be used.
bool WriteScene(const std::string& folder, int buildIndex, const SceneDescription& scene)
{
    // "Assets/Main.scene" gives "Main", from which the roots are named "MainRoot0", "MainRoot1"
    // and so on.
    std::string sceneName = RemovePathExtension(GetLastPathComponent(core::string(scene.path.c_str()))).c_str();
    FileUnderConstruction level(folder + FormatString("/level%d", buildIndex).c_str());
    for (const std::string& settingsClass : scene.settings)
    {
        // With first-frame content the render settings come from their own helper instead of a
        // default object. A settings class that cannot be added is logged, and the scene is still
        // written.
        if (scene.firstFrameContent && settingsClass == "RenderSettings")
            AddFirstFrameRenderSettings(level);
        else if (level.Add(FindTypeByName(settingsClass.c_str())) == nullptr)
            ErrorStringFormat("The data-folder builder cannot write a settings object of class '%s'", settingsClass.c_str());
    }
    std::vector<MonoScript*> scripts;
    for (const std::string& className : scene.scripts)
        if (MonoScript* script = level.Add<MonoScript>())
        {
            script->SetName(className.c_str());
            // The assembly name must be the one that GameAssemblyNames lists for the game's own
            // scripts.
            script->Init(core::string(), core::string(className.c_str()), core::string(), core::string("Assembly-CSharp.dll"), false);
            scripts.push_back(script);
        }
    std::vector<GameObject*> roots;
    for (int r = 0; r < scene.rootCount; ++r)
    {
        GameObject* root = AddGameObject(level, RootName(sceneName, r), nullptr, scene.extraComponents);
        if (root == nullptr)
            return false;
        roots.push_back(root);
        if (scene.activeRoots)
            MarkStoredActive(*root);
        // Only the root gets the behaviours; its children get the extra components but no scripts.
        AddScriptBehaviours(level, *root, scripts);
        Transform* rootTransform = root->QueryComponent<Transform>();
        for (int c = 0; c < scene.childrenPerRoot; ++c)
            if (AddGameObject(level, RootName(sceneName, r) + FormatString("Child%d", c).c_str(), rootTransform, scene.extraComponents) == nullptr)
                return false;
    }
    // These roots are not added to `roots`, so they get neither scripts nor the scene's root
    // references, and they carry only a transform.
    for (const std::pair<std::string, int>& tagged : scene.taggedRoots)
    {
        GameObject* root = AddGameObject(level, tagged.first, nullptr, {});
        if (root == nullptr)
            return false;
        MarkStoredActive(*root);
        // Set after MarkStoredActive, because that copies another game object's fields over this
        // one and puts back only the name.
        root->SetTag(uint16_t(tagged.second));
    }
    if (scene.firstFrameContent && !AddFirstFrameScene(level))
        return false;
    std::vector<Object*> levelAssets;
    // The addLevelAssets hook runs after the described assets are made and before the root
    // references are resolved, so those references index the list as the hook leaves it.
    if (!AddAssets(level, scene.levelAssets, levelAssets) || (scene.addLevelAssets && !scene.addLevelAssets(level, folder, buildIndex, levelAssets)))
        return false;
    for (GameObject* root : roots)
        if (!SetRootReferences(*root, scene.extraComponents.size(), levelAssets, scene.rootReferences))
            return false;
    if (scene.customizeLevel && !scene.customizeLevel(level))
        return false;

    FileUnderConstruction shared(folder + FormatString("/sharedassets%d.assets", buildIndex).c_str());
    PreloadData* preload = shared.Add<PreloadData>();
    if (preload == nullptr)
        return false;
    preload->SetName("");
    std::vector<Object*> sharedAssets;
    if (!AddAssets(shared, scene.sharedAssets, sharedAssets))
        return false;
    // An index out of range or a null asset is passed over without an error, unlike a bad index in
    // a reference, which fails the scene.
    for (int index : scene.preloadedAssets)
        if (index >= 0 && size_t(index) < sharedAssets.size() && sharedAssets[index] != nullptr)
            preload->GetAssets().push_back(PPtr<Object>(sharedAssets[index]));
    // Both files are complete before either is written, so the failures above leave neither on
    // disk.
    return level.Write() && shared.Write();
}

// The description of a built-in shader ("Internal-Clear.shader" is packed from
// "Internal-Clear.json" of the shader source folder, "internalskinning.compute" from
// "compute/internalskinning.json"), or "" when the project has none.
std::string PackedShaderDescriptionPath(const char* resourceName, const std::string& suffix, const std::string& subFolder)
{
    // The name must be longer than the suffix, so ".shader" alone is refused.
    // "Internal-Clear.shader" has 21 characters; without the 7 of the suffix, the 14 of
    // "Internal-Clear" remain for the path.
    std::string name = resourceName;
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return "";
    std::string path = std::string(shaderpack::GetShaderSourceFolder()) + subFolder + "/" + name.substr(0, name.size() - suffix.size()) + ".json";
    // Opened only to learn whether the description exists; the packers read it themselves from the
    // returned path.
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return "";
    fclose(file);
    return path;
}

// A built-in compute shader packed from its description and kernel sources, under the table's
// name (the one the player looks it up by).
bool PackBuiltinComputeShader(const std::string& descriptionPath, ComputeShader& shader)
{
    // The name is copied before packing, which may change the shader's own, and is put back
    // whether or not packing succeeded.
    const std::string name = shader.GetName();
    const bool packed = shaderpack::PackComputeShaderDescriptionFile(descriptionPath, std::string(shaderpack::GetShaderSourceFolder()) + "/compute", shader);
    shader.SetName(name.c_str());
    return packed;
}

// The primitive and light volume meshes are generated; the other meshes stay stand-ins. False
// when a generated mesh cannot be stored, so no built-in file goes out with an empty one.
bool FillGeneratedMesh(const std::string& name, Mesh& mesh)
{
    PrimitiveGeometry primitive;
    LightVolumeGeometry volume;
    bool filled = true;
    if (MakePrimitiveGeometry(name, primitive))
        filled = FillPrimitiveMesh(primitive, mesh);
    else if (MakeLightVolumeGeometry(name, volume))
        filled = FillLightVolumeMesh(volume, mesh);
    if (!filled)
        ErrorStringFormat("The data-folder builder cannot store the triangles of the built-in mesh '%s'", name.c_str());
    return filled;
}

// The built-in resources: the project's shaders packed from their sources, and stand-ins (objects
// of the table's classes) at the other local identifiers.
bool WriteBuiltinResources(const std::string& folder, const DataFolderDescription& description)
{
    // The folder must exist before the file is written, and this also creates the data folder
    // itself if needed.
    if (!CreateDirectoryRecursive(core::string((folder + "/Resources").c_str())))
    {
        ErrorStringFormat("The data-folder builder cannot create '%s/Resources'", folder.c_str());
        return false;
    }
    FileUnderConstruction builtin(folder + "/Resources/tovan default resources");
    size_t count = 0;
    const BuiltinResourceDescription* table = GetBuiltinResourceTable(count);
    // The shaders the project has sources for are packed; they must live until the file is written.
    std::vector<std::unique_ptr<shaderpack::PackedShader>> packedShaders;
    // A table entry whose class the program lacks is skipped without an error, and its local
    // identifier stays empty.
    for (size_t i = 0; i < count; ++i)
        if (const RTTI* type = FindTypeByName(table[i].className))
            if (Object* object = builtin.AddAt(type, table[i].localIdentifier))
            {
                // The name comes first because PackBuiltinComputeShader reads it back from the
                // object.
                object->SetName(table[i].name);
                if (object->IsDerivedFrom(Mesh::GetTypeStatic()) && !FillGeneratedMesh(table[i].name, *static_cast<Mesh*>(object)))
                    return false;
                if (object->IsDerivedFrom(ComputeShader::GetTypeStatic()))
                {
                    const std::string compute = PackedShaderDescriptionPath(table[i].name, ".compute", "/compute");
                    if (!compute.empty() && !PackBuiltinComputeShader(compute, *static_cast<ComputeShader*>(object)))
                        return false;
                    continue;
                }
                std::string description = PackedShaderDescriptionPath(table[i].name, ".shader", "");
                if (!object->IsDerivedFrom(Shader::GetTypeStatic()) || description.empty())
                    continue;
                // Held by pointer so that a PackedShader keeps its address while the vector grows;
                // the shader object filled from it may still refer to it.
                packedShaders.push_back(std::make_unique<shaderpack::PackedShader>());
                if (!shaderpack::PackShaderFile(description, shaderpack::GetShaderSourceFolder(), *packedShaders.back()))
                    return false;
                shaderpack::FillShaderObject(*static_cast<Shader*>(object), *packedShaders.back());
            }
    // The caller's hook runs after the font is filled and before the skin is, so a change it makes
    // to the skin's textures or script is overwritten.
    if (!FillBuiltinFont(builtin) || (description.fillBuiltinResources && !description.fillBuiltinResources(builtin)))
        return false;
    // Declared in this scope because the skin's fields must outlive the Write call below.
    BuiltinSkinFields skin;
    FillBuiltinSkin(builtin, skin);
    return builtin.Write();
}

// The resources table's objects are stored in the managers' file beside the table (the writer
// resolves references within one file), each entry under its key.
bool AddResources(FileUnderConstruction& managers, const std::vector<ResourceDescription>& resources)
{
    // The table is one of the managers, so the slot loop of WriteGlobalGameManagers must have run
    // first.
    ResourceManager* table = static_cast<ResourceManager*>(managers.Find(ResourceManager::GetTypeStatic()));
    if (table == nullptr)
        return false;
    for (const ResourceDescription& resource : resources)
    {
        // The object takes only the last part of the path while the table keeps the whole:
        // "textures/grass" is an object named "grass" under the key "textures/grass".
        std::string name = GetLastPathComponent(core::string(resource.path.c_str())).c_str();
        Object* object = nullptr;
        // A resource with its own maker ignores the class name, component class and text.
        if (resource.make)
            object = resource.make(managers);
        else if (resource.className == "GameObject")
        {
            GameObject* go = AddGameObject(managers, name, nullptr, {resource.componentClass});
            object = go;
        }
        else if (const RTTI* type = FindTypeByName(resource.className.c_str()))
        {
            object = managers.Add(type);
            if (object != nullptr)
                object->SetName(name.c_str());
            // The length is passed along, so text with zero bytes in it is stored whole.
            if (object != nullptr && type == TextAsset::GetTypeStatic())
                static_cast<TextAsset*>(object)->SetScript(core::string(resource.text.data(), resource.text.size()));
            if (object != nullptr && type == LightProbes::GetTypeStatic())
                databuilder::FillFourProbeSet(*static_cast<LightProbes*>(object));
            // The resource's text means different things by class: the content of a text asset,
            // the description file of a compute shader, or the shader a material draws with. This
            // path is used only for a compute shader.
            const std::string computeDescription = std::string(shaderpack::GetShaderSourceFolder()) + "/compute/" + resource.text;
            // Setting the object to null sends the failure to the shared error below. The object
            // stays in the file under construction, which is then never written.
            if (object != nullptr && type == ComputeShader::GetTypeStatic() && !PackBuiltinComputeShader(computeDescription, *static_cast<ComputeShader*>(object)))
                object = nullptr;
            // A material draws with its shader packed beside it in the same file.
            if (object != nullptr && type == Material::GetTypeStatic())
            {
                Shader* shader = AddPackedShader(managers, resource.text.c_str());
                if (shader != nullptr)
                    static_cast<Material*>(object)->SetShader(shader);
                else
                    object = nullptr;
            }
        }
        if (object == nullptr)
        {
            ErrorStringFormat("The data-folder builder cannot write the resource '%s'", resource.path.c_str());
            return false;
        }
        table->AddResource(core::string(resource.path.c_str()), PPtr<Object>(object));
    }
    return true;
}

// These managers are stored only when the description asks for connect services; otherwise
// WriteGlobalGameManagers leaves their slots empty.
bool IsConnectServicesSlot(int32_t slot)
{
    return slot == kTovanAnalyticsManagerSlot || slot == kTovanConnectSettingsSlot || slot == kCrashReportManagerSlot ||
           slot == kPerformanceReportingManagerSlot;
}

// Empty fields leave the stored defaults alone. The project ID and version go to the player
// settings and need no connect settings; those are required only once one of the three addresses
// is given.
bool ApplyConnectServices(FileUnderConstruction& managers, PlayerSettings* player, const ConnectServicesDescription& services)
{
    if (player != nullptr && !services.cloudProjectId.empty())
        player->cloudProjectId = core::string(services.cloudProjectId.c_str());
    if (player != nullptr && !services.bundleVersion.empty())
        player->bundleVersion = core::string(services.bundleVersion.c_str());
    if (services.crashReportUrl.empty() && services.analyticsConfigUrl.empty() && services.analyticsEventUrl.empty())
        return true;
    // Found only if the slot loop stored it, which depends on connectServices.Requested().
    Tovan::TovanConnectSettings* connect = static_cast<Tovan::TovanConnectSettings*>(managers.Find(Tovan::TovanConnectSettings::GetTypeStatic()));
    if (connect == nullptr)
    {
        ErrorString("The data-folder builder has no connect settings to write the services' addresses into");
        return false;
    }
    connect->SetEnabled(true);
    if (!services.crashReportUrl.empty())
    {
        connect->GetCrashReporting().SetEnabled(true);
        connect->GetCrashReporting().m_EventUrl = core::string(services.crashReportUrl.c_str());
    }
    // Either address turns analytics on, and both are then written, so one that was not given is
    // stored empty.
    if (!services.analyticsConfigUrl.empty() || !services.analyticsEventUrl.empty())
    {
        Tovan::TovanAnalyticsSettings& analytics = connect->GetAnalytics();
        analytics.SetEnabled(true);
        // The addresses go into the test fields, so test mode is switched on with them.
        analytics.m_TestMode = true;
        analytics.m_TestConfigUrl = core::string(services.analyticsConfigUrl.c_str());
        analytics.m_TestEventUrl = core::string(services.analyticsEventUrl.c_str());
    }
    return true;
}

// Builds the managers' file and its companion assets file, then writes both. The slot loop must
// come first, since the later steps look managers up in the file or use the pointers kept from it.
// Settings follow, then shaders and the caller's hook, and last the tags and resources. A step
// that fails ends the function before anything is written.
bool WriteGlobalGameManagers(const std::string& folder, const DataFolderDescription& description)
{
    // Every global manager of the program at its slot's place (local identifier slot + 1).
    FileUnderConstruction managers(folder + "/globalgamemanagers");
    // Sets identifiers 1 to kGlobalManagerCount aside, so objects added later without a place of
    // their own do not land on a slot that was skipped.
    managers.ReserveIdentifiersUpTo(kGlobalManagerCount);
    BuildSettings* build = nullptr;
    PlayerSettings* player = nullptr;
    for (int32_t slot = 0; slot < kGlobalManagerCount; ++slot)
    {
        const char* className = GetManagerContextSlotClassName(slot);
        const RTTI* type = className != nullptr ? FindTypeByName(className) : nullptr;
        // A slot is left empty when it has no class name, when the program lacks the class or
        // cannot create it, or when it belongs to connect services nobody asked for.
        if (type == nullptr || type->factory == nullptr || (IsConnectServicesSlot(slot) && !description.connectServices.Requested()))
            continue;
        Object* manager = managers.AddAt(type, slot + 1);
        if (slot == kBuildSettingsSlot)
            build = static_cast<BuildSettings*>(manager);
        if (slot == kPlayerSettingsSlot)
            player = static_cast<PlayerSettings*>(manager);
        if (slot == kMonoManagerSlot && manager != nullptr)
            static_cast<MonoManager*>(manager)->SetAssemblyNames(GameAssemblyNames());
    }
    // The scene list and engine version are stored in this manager, so a file without it would be
    // no use.
    if (build == nullptr)
        return false;
    // The games written here open on their own first frame, unless asked for the splash: then the
    // engine logo alone on a plain background, still and without overlay.
    if (player != nullptr)
    {
        SplashScreenSettings& splash = player->GetSplashScreenSettings();
        // Written in both cases, so a game that does not ask for the splash has it switched off
        // explicitly; the look below is then left at its defaults.
        splash.m_ShowTovanSplashScreen = description.splashScreen;
        if (description.splashScreen)
        {
            splash.m_ShowTovanSplashLogo = true;
            splash.m_SplashScreenLogoStyle = kSplashLook.logoStyle;
            splash.m_SplashScreenAnimation = 0;
            splash.m_SplashScreenOverlayOpacity = 0.0f;
            splash.m_SplashScreenLogos.clear();
            const float* c = kSplashLook.background;
            splash.m_SplashScreenBackgroundColor = ColorRGBAf(c[0], c[1], c[2], c[3]);
        }
    }
    if (player != nullptr)
        player->m_StereoRenderingPath = int32_t(description.stereoRenderingPath);
    // The product name decides for both: a company name given without one is not stored.
    if (player != nullptr && !description.productName.empty())
    {
        player->companyName = core::string(description.companyName.c_str());
        player->productName = core::string(description.productName.c_str());
    }
    if (!ApplyConnectServices(managers, player, description.connectServices))
        return false;
    build->m_Version = serializedfile::kEngineVersion;
    build->usesOnMouseEvents = description.usesOnMouseEvents;
    for (int api : description.graphicsAPIs)
        build->m_GraphicsAPIs.push_back(int32_t(api));
    for (const std::string& device : description.enabledVRDevices)
        build->enabledVRDevices.push_back(core::string(device.c_str()));
    for (const std::string& plugin : description.preloadedPlugins)
        build->preloadedPlugins.push_back(core::string(plugin.c_str()));
    // The two lists run in step: scene i is loaded from "level" plus i, the name WriteScene gives
    // the file for the same index.
    for (size_t i = 0; i < description.scenes.size(); ++i)
    {
        build->scenes.push_back(core::string(description.scenes[i].path.c_str()));
        build->levelFileNames.push_back(FormatString("level%d", int(i)));
    }
    if (description.firstFrameSettings && !AddFirstFrameSettings(managers, description.linearColorSpace, description.qualityShadows))
        return false;
    // A negative value keeps the default, while 0 is a real choice and is stored. It comes after
    // AddFirstFrameSettings, so the description has the last word.
    if (player != nullptr && description.displayResolutionDialog >= 0)
        player->displayResolutionDialog = description.displayResolutionDialog;
    if (description.renderPipelineShaders && !AddRenderPipelineShaders(managers))
        return false;
    if (description.standardShader && !AddStandardShader(managers))
        return false;
    if (description.imageInvertShader && !AddImageInvertShader(managers))
        return false;
    if (description.terrainShaders && !AddTerrainShaders(managers))
        return false;
    // The hook sees the managers and the optional shaders above, but not yet the GUI and UI
    // shaders, the user tags or the resources added below.
    if (description.customizeGlobalManagers && !description.customizeGlobalManagers(managers))
        return false;
    // A game that draws gets the GUI texture shader (the splash, GUI textures and a software
    // cursor draw with it), the UI shaders, the video decode passes and the GI debug view's shaders
    // (the first-frame settings map those already) and the default sprite material with the
    // built-in ones.
    if ((description.splashScreen || description.builtinResources) && !description.firstFrameSettings && !AddGUITextureShader(managers))
        return false;
    if (description.builtinResources && (!AddUIShaders(managers) ||
                                         (!description.firstFrameSettings && (!AddVideoShaders(managers) || !AddGIDebugShaders(managers))) ||
                                         !AddSpriteDefaultMaterial(managers)))
        return false;
    FileUnderConstruction assets(folder + "/globalgamemanagers.assets");
    if (assets.Add<PreloadData>() == nullptr)
        return false;
    // Gets both files, so it has to run while neither has been written.
    if (!description.renderPipelineAssetClass.empty() && !AddRenderPipelineAsset(managers, assets, description.renderPipelineAssetClass))
        return false;
    if (!description.userTags.empty())
    {
        TagManager* tags = static_cast<TagManager*>(managers.Find(TagManager::GetTypeStatic()));
        if (tags == nullptr)
            return false;
        // Tags are numbered in the order given: the first gets kFirstUserTag, the second
        // kFirstUserTag + 1. The numbers in a scene's taggedRoots must follow the same count.
        for (size_t i = 0; i < description.userTags.size(); ++i)
            tags->RegisterTag(TagManager::kFirstUserTag + uint32_t(i), core::string(description.userTags[i].c_str()));
    }
    if (!description.resources.empty() && !AddResources(managers, description.resources))
        return false;
    // The second file is written only if the first succeeded.
    return managers.Write() && assets.Write();
}
}

// Makes a game object with a transform and the named extra components, as a root when `parent` is
// null. On failure it returns null but leaves what it has added in the file, so the caller must
// give the file up instead of writing it.
GameObject* AddGameObject(FileUnderConstruction& file, const std::string& name, Transform* parent, const std::vector<std::string>& extras)
{
    GameObject* go = file.Add<GameObject>();
    Transform* transform = file.Add<Transform>();
    if (go == nullptr || transform == nullptr)
        return nullptr;
    go->SetName(name.c_str());
    // The transform is appended before the extras and so becomes component 0, which
    // SetRootReferences relies on when it starts at 1.
    go->AppendComponentBare(transform);
    for (const std::string& className : extras)
    {
        // A class that is not a component (or not in the program) fails the scene: a game written
        // without it would run scripts that expect it.
        const RTTI* type = FindTypeByName(className.c_str());
        // Tested before the cast, since Add gives back a plain Object and a class that is no
        // component must not be treated as one.
        const bool isComponent = type != nullptr && type->IsDerivedFrom(Component::GetTypeStatic()) && !type->isAbstract;
        Component* component = isComponent ? static_cast<Component*>(file.Add(type)) : nullptr;
        if (component == nullptr)
        {
            ErrorStringFormat("The data-folder builder cannot add a component of class '%s'", className.c_str());
            return nullptr;
        }
        // As a component added from code: its defaults (a camera's full viewport, a light's
        // colour) come from Reset, not from the bare constructor.
        component->Reset();
        go->AppendComponentBare(component);
    }
    if (parent != nullptr)
        parent->AppendChildBare(*transform);
    return go;
}

// Makes a temporary game object that is active, copies its fields over the given one and destroys
// it. Values set on the game object earlier can be lost in the copy, so set a tag or the like
// afterwards; only the name is kept.
void MarkStoredActive(GameObject& go)
{
    // Copied into a string of its own, because the name inside the game object is replaced by the
    // temporary one's empty name.
    std::string name = go.GetName();
    GameObject* active = CreateGameObjectWithHideFlags("", true, 0, nullptr);
    active->CopyFieldsTo(go);
    go.SetName(name.c_str());
    DestroyObjectChecked(active);
}

const SplashLook kSplashLook = {{0.1f, 0.2f, 0.3f, 1.0f}, 1};

// The one place where root names are formed: RootName("Main", 1) is "MainRoot1", and WriteScene
// calls its first child "MainRoot1Child0".
std::string RootName(const std::string& sceneName, int index)
{
    return sceneName + "Root" + std::to_string(index);
}

// Main yields MainRoot0 and MainRoot1, with one child each; Level1 yields Level1Root0 to
// Level1Root2.
DataFolderDescription DefaultDataFolder()
{
    DataFolderDescription description;
    SceneDescription main;
    main.path = "Assets/Main.scene";
    main.rootCount = 2;
    main.childrenPerRoot = 1;
    SceneDescription level1;
    level1.path = "Assets/Level1.scene";
    level1.rootCount = 3;
    description.scenes = {main, level1};
    return description;
}

// Changes a description in place: the first two scenes get new paths and the first one tagged
// roots, while the user tags and resources are replaced, not extended. What else the scenes hold
// is kept.
void AddObjectModelFixtures(DataFolderDescription& description)
{
    // Grows the list only when it is too short, so a description with three scenes keeps its
    // third.
    if (description.scenes.size() < 2)
        description.scenes.resize(2);
    // Root names follow the path, so the roots of these scenes become "Level0Root0", "IntroRoot0"
    // and so on.
    description.scenes[0].path = "Assets/Levels/Level0.tovan";
    description.scenes[1].path = "Assets/Levels/Intro.tovan";
    description.userTags = {"Enemy"};
    // Tag 20001 is no tag the manager defines.
    description.scenes[0].taggedRoots = {{"Enemy Root", 20000}, {"Undefined Tag Root", 20001}};
    // The third value is the component class and is read only for a game object: the crate gets an
    // LODGroup, while the texture is an object with just its name.
    description.resources = {
        {"textures/grass", "Texture2D", ""},
        {"prefabs/crate", "GameObject", "LODGroup"},
    };
}

// Describes a two-scene game with one script in each. Only the first scene has the first-frame
// content; both flags are handed on to AddFirstFrameSettings when the global managers are written.
DataFolderDescription SampleGameDataFolder(bool linearColorSpace, bool qualityShadows)
{
    DataFolderDescription description;
    description.companyName = "Tovan Samples";
    description.productName = "SampleGame";
    // OpenGL core with a window; Vulkan when forced (its programs are packed beside the GL ones);
    // the null device in batch mode.
    description.graphicsAPIs = {17, 21, 4};
    // The error shader and the other built-in shaders load from here at start.
    description.builtinResources = true;
    description.firstFrameSettings = true;
    description.linearColorSpace = linearColorSpace;
    description.qualityShadows = qualityShadows;
    SceneDescription level0;
    level0.firstFrameContent = true;
    level0.path = "Assets/Scenes/Level0.scene";
    level0.childrenPerRoot = 2;
    level0.scripts = {"Level0Script"};
    SceneDescription level1;
    level1.path = "Assets/Scenes/Level1.scene";
    level1.childrenPerRoot = 1;
    level1.scripts = {"Level1Script"};
    description.scenes = {level0, level1};
    return description;
}

// Writes the global managers, then the scenes by build index, then the built-in resources if
// wanted. The first failure ends the work with false, and files written before it stay in the
// folder.
bool WriteDataFolder(const std::string& folder, const DataFolderDescription& description)
{
    // Files are written with a manager of their own, so that their identifiers start afresh.
    bool hadManager = GetPersistentManagerPtr() != nullptr;
    // A manager that already exists is used and left in place; only one made here is destroyed at
    // the end, also after a failure.
    if (!hadManager)
        CreatePersistentManager();
    bool written = WriteGlobalGameManagers(folder, description);
    // `written` is part of the loop's condition, so no further scene is started after one has
    // failed.
    for (size_t i = 0; written && i < description.scenes.size(); ++i)
        written = WriteScene(folder, int(i), description.scenes[i]);
    if (written && description.builtinResources)
        written = WriteBuiltinResources(folder, description);
    if (!hadManager)
        DestroyPersistentManager();
    return written;
}
}

/*
 * Builds one cube and its assets in a serialized file, lists them in an AssetBundle object, and
 * packs that file into the final archive. WriteCubeBundle drives this: it makes the folder, has
 * WriteBundleFile write an intermediate file, takes its content back as a string and hands that to
 * WriteBundleArchive. The objects must exist before the container entries, which point at them.
 */
#include "tools/data-folder-builder/SampleCubeBundle.h"
#include <vector>
#include "Modules/AssetBundle/AssetBundle.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Files/FileHelpers.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "tools/data-folder-builder/BundleArchive.h"
#include "tools/data-folder-builder/DataFolderBuilderFiles.h"
#include "tools/data-folder-builder/SampleFrameContent.h"

namespace databuilder
{
const char kCubeBundlePath[] = "StreamingAssets/cube";

namespace
{
const char kBundleName[] = "cube";
const char kSerializedNode[] = "CAB-cube";

// One container entry: its path and the objects loading it reads, the asset first.
struct BundleEntry
{
    // The key under which the asset is entered in the bundle's container.
    const char* path;
    // Must not be empty: element 0 becomes the entry's asset, and the whole list goes into the
    // preload table.
    std::vector<Object*> needs;
};

bool WriteBundleFile(const std::string& path)
{
    FileUnderConstruction file(path);
    // The bundle object takes position 1 explicitly, before the other objects are added.
    AssetBundle* bundle = static_cast<AssetBundle*>(file.AddAt(AssetBundle::GetTypeStatic(), 1));
    Mesh* mesh = AddSampleCubeMesh(file);
    Texture2D* texture = AddSampleCubeTexture(file);
    Shader* shader = AddSampleCubeShader(file);
    Material* material = file.Add<Material>();
    GameObject* cube = AddGameObject(file, "Cube", nullptr, {"MeshFilter", "MeshRenderer"});
    if (bundle == nullptr || mesh == nullptr || texture == nullptr || shader == nullptr || material == nullptr || cube == nullptr)
    {
        ErrorString("The data-folder builder cannot make the cube bundle's objects");
        return false;
    }
    // As the first frame's level sets them up.
    material->SetName("SampleCubeMaterial");
    material->SetShader(shader);
    FastPropertyName mainTexture;
    mainTexture.Register("_MainTex");
    // The material refers to its texture by instance ID, so the texture has to be in the file
    // already.
    material->GetSavedProperties().m_TexEnvs[mainTexture].m_Texture = PPtr<Texture>::FromInstanceID(texture->GetInstanceID());
    MarkStoredActive(*cube);
    MeshFilter* filter = cube->QueryComponent<MeshFilter>();
    MeshRenderer* renderer = cube->QueryComponent<MeshRenderer>();
    filter->SetSharedMesh(mesh->GetInstanceID());
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(MaterialReference::FromInstanceID(material->GetInstanceID()), 0);
    const uint8_t kShadowsOn = 1;
    renderer->SetCastShadows(kShadowsOn);
    renderer->SetReceiveShadows(false);

    bundle->SetName(kBundleName);
    bundle->SetAssetBundleName(kBundleName);
    const BundleEntry entries[] = {
        {"assets/cube/cube.prefab", {cube, cube->QueryComponent<Transform>(), filter, renderer, mesh, material, shader, texture}},
        {"assets/cube/samplecube.asset", {mesh}},
        {"assets/cube/samplecubematerial.mat", {material, shader, texture}},
        {"assets/cube/samplelittexture.shader", {shader}},
        {"assets/cube/sampletexels.png", {texture}},
    };
    // Each entry owns one contiguous run of the shared preload table. The prefab gets index 0 and
    // size 8, the mesh 8 and 1, the material 9 and 3, the shader 12 and 1, the texture 13 and 1.
    // Objects needed by several entries are repeated.
    for (const BundleEntry& entry : entries)
    {
        AssetInfo info;
        // Read before this entry's objects are appended, so that it marks the start of the run.
        info.preloadIndex = int32_t(bundle->GetPreloadTable().size());
        info.preloadSize = int32_t(entry.needs.size());
        info.asset = PPtr<Object>(entry.needs[0]);
        for (Object* needed : entry.needs)
            bundle->GetPreloadTable().push_back(PPtr<Object>(needed));
        bundle->GetContainer().insert(AssetBundle::Entry(core::string(entry.path), info));
        // The address comparison picks out the first entry, the prefab, and works only because the
        // loop iterates by reference.
        if (&entry == &entries[0])
            bundle->SetMainAsset(info);
    }
    return file.Write();
}
} // namespace

bool WriteCubeBundle(const std::string& dataFolder)
{
    const std::string bundlePath = dataFolder + "/" + kCubeBundlePath;
    // For a data folder "Data" this gives "Data/StreamingAssets".
    const std::string folder = bundlePath.substr(0, bundlePath.rfind('/'));
    const std::string serializedPath = bundlePath + ".serialized";
    // The serialized file is attempted only once its folder exists.
    const bool written = CreateDirectoryRecursive(core::string(folder.c_str())) && WriteBundleFile(serializedPath);
    const std::string serialized = written ? TakeBackFile(serializedPath) : std::string();
    return WriteBundleArchive(bundlePath, kSerializedNode, serialized, {});
}
}

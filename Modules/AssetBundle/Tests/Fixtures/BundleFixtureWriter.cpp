// Writes the bundles the player's script runs load, through the engine's own serializer and
// archive writer:
//   rock.bundle   "cab-test": textures "pebble" (assets/pebble.png), "rock" and "rock-detail"
//                 (both at assets/rock.png), 2 x 2 RGBA32 each, pixel (0, 0) of "rock" being
//                 (10, 20, 30, 255); its main asset is "rock".
//   scene.bundle  "cab-scene": a streamed-scene bundle holding assets/scenes/level.scene, whose one
//                 root game object is "BundleSceneRoot".
//
//   asset-bundle-fixtures FOLDER
#include <cstdio>
#include <functional>
#include <string>
#include <vector>
#include "Modules/AssetBundle/AssetBundle.h"
#include "Runtime/Core/Compression/Compression.h"
#include "Runtime/Files/Archive/ArchiveStorageWriter.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ToolObjectModel.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Serialization/PreloadData.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "tools/data-folder-builder/DataFolderBuilderFiles.h"

namespace
{
using databuilder::FileUnderConstruction;

// Hands back the file's bytes and removes it from disk, since the serialized file is only a
// stopover on its way into the archive. A failed open or read yields an empty string, which
// WriteBundle treats as failure.
std::string ReadAndDelete(const std::string& path)
{
    std::string bytes;
    File file;
    if (file.Open(path.c_str(), kFileOpenRead))
    {
        bytes.resize(file.GetSize());
        uint64_t read = 0;
        if (!file.Read(bytes.size(), bytes.data(), &read))
            read = 0;
        // The buffer was sized, and so zero-filled, before the read. Cutting it to the count
        // really read keeps those zeros from passing as content; a failed read cuts it to nothing.
        bytes.resize(read);
        (void)file.Close();
    }
    FileEntryData entry(path.c_str());
    entry.Delete(false);
    return bytes;
}

struct BundleFile
{
    // The node's name inside the archive, not a path on disk. The pointer is not owned and must
    // outlive the WriteBundle call; main passes string literals.
    const char* name;
    // Adds the objects to the file being built; returning false abandons the whole bundle.
    std::function<bool(FileUnderConstruction&)> fill;
};

// Serialized files, each filled by its function, packed in order into an LZ4 bundle (the first
// names the bundle's mount folder).
bool WriteBundle(const std::string& bundlePath, const std::vector<BundleFile>& files)
{
    // Every file is serialized into memory before the archive is opened, so a failing fill
    // function never leaves a partly written bundle. The buffers also outlive Finish, as the nodes
    // are passed to the writer by pointer.
    std::vector<std::string> contents;
    for (size_t i = 0; i < files.size(); ++i)
    {
        const std::string serializedPath = bundlePath + ".serialized" + std::to_string(i);
        {
            // The inner block ends this object's life before its output is read back and deleted.
            FileUnderConstruction file(serializedPath);
            if (!files[i].fill(file) || !file.Write())
                return false;
        }
        contents.push_back(ReadAndDelete(serializedPath));
        if (contents.back().empty())
            return false;
    }
    ArchiveStorageWriter writer;
    if (!writer.Open(core::string(bundlePath.c_str()), true) || !writer.BeginBlock(kCompressionLZ4, 1, 131072))
        return false;
    for (size_t i = 0; i < files.size(); ++i)
        if (!writer.AddNodeWithData(core::string(files[i].name), 4, contents[i].data(), contents[i].size()))
            return false;
    // Finish needs somewhere to put the checksum; nothing here uses it.
    uint32_t crc = 0;
    return writer.Finish(&crc);
}

// Only the red of the first texel varies, so pixel (0, 0) tells the three textures apart: 200, 10
// and 150. Returns null when any step fails.
Texture2D* AddTexture(FileUnderConstruction& file, const char* name, uint8_t red)
{
    Texture2D* texture = file.Add<Texture2D>();
    const uint8_t texels[16] = {red, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 100, 110, 120, 255};
    // The size and format have to be set before the raw data is loaded: 2 x 2 texels of 4 bytes
    // make the 16 bytes of the array.
    if (texture == nullptr || !texture->InitTexture(2, 2, TextureFormat::RGBA32, 0, 1, 1) || !texture->LoadRawTextureData(texels, sizeof(texels)))
        return nullptr;
    texture->SetName(name);
    return texture;
}

// Gives the asset one preload slot of its own and a container entry whose range covers just that
// slot.
void AddEntry(AssetBundle& bundle, const char* path, Object* asset)
{
    AssetInfo info;
    // Taken before the push below, so it is the index the asset is about to get: 0 for the first
    // call, then 1, then 2.
    info.preloadIndex = int32_t(bundle.GetPreloadTable().size());
    info.preloadSize = 1;
    info.asset = PPtr<Object>(asset);
    bundle.GetPreloadTable().push_back(PPtr<Object>(asset));
    bundle.GetContainer().insert(AssetBundle::Entry(core::string(path), info));
}

bool FillRockBundle(FileUnderConstruction& file)
{
    AssetBundle* bundle = static_cast<AssetBundle*>(file.AddAt(AssetBundle::GetTypeStatic(), 1));
    Texture2D* pebble = AddTexture(file, "pebble", 200);
    Texture2D* rock = AddTexture(file, "rock", 10);
    Texture2D* detail = AddTexture(file, "rock-detail", 150);
    if (bundle == nullptr || pebble == nullptr || rock == nullptr || detail == nullptr)
        return false;
    bundle->SetName("cab-test");
    bundle->SetAssetBundleName("cab-test");
    AddEntry(*bundle, "assets/pebble.png", pebble);
    AddEntry(*bundle, "assets/rock.png", rock);
    // A second entry under the same path with its own slot, 2, so the path alone does not single
    // out one texture.
    AddEntry(*bundle, "assets/rock.png", detail);
    AssetInfo main;
    // The slot "rock" received from the AddEntry calls above (pebble 0, rock 1, detail 2);
    // reordering those calls means changing this index.
    main.preloadIndex = 1;
    main.preloadSize = 1;
    main.asset = PPtr<Object>(rock);
    bundle->SetMainAsset(main);
    return true;
}

bool FillSceneBundle(FileUnderConstruction& file)
{
    AssetBundle* bundle = static_cast<AssetBundle*>(file.AddAt(AssetBundle::GetTypeStatic(), 1));
    if (bundle == nullptr)
        return false;
    bundle->SetName("cab-scene");
    bundle->SetAssetBundleName("cab-scene");
    bundle->SetIsStreamedSceneAssetBundle(true);
    // The scene is listed by path with a default AssetInfo, because its objects live in a separate
    // node of the archive and not in this file.
    bundle->GetContainer().insert(AssetBundle::Entry(core::string("assets/scenes/level.scene"), AssetInfo()));
    return true;
}

// The scene file: the settings a level stores (those of the classes this program has) and one active
// root.
bool FillSceneLevel(FileUnderConstruction& level)
{
    for (const char* settings : {"OcclusionCullingSettings", "RenderSettings", "LightmapSettings"})
    {
        const RTTI* type = FindTypeByName(settings);
        // The null test comes first, so Add is not called for a class the lookup did not find.
        if (type == nullptr || level.Add(type) == nullptr)
        {
            fprintf(stderr, "error: no settings object of class '%s' can be written\n", settings);
            return false;
        }
    }
    GameObject* root = databuilder::AddGameObject(level, "BundleSceneRoot", nullptr, {});
    if (root == nullptr)
        return false;
    databuilder::MarkStoredActive(*root);
    return true;
}

// The scene's companion file, holding a single PreloadData object to which no assets are added.
bool FillSceneSharedAssets(FileUnderConstruction& shared)
{
    PreloadData* preload = shared.Add<PreloadData>();
    if (preload == nullptr)
        return false;
    preload->SetName("");
    return true;
}
}

// Exit codes: 2 for a wrong argument count, 1 when the object model or a bundle fails, 0 when both
// bundles are written.
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    if (!InitializeObjectModelForTool())
        return 1;
    // The factory is set before the file system is created, and the persistent manager comes after
    // both; teardown below runs in reverse.
    SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
    CreateFileSystem();
    CreatePersistentManager();
    const std::string folder = argv[1];
    // The result is kept rather than returned at once, so both managers are destroyed on failure
    // too. If rock.bundle fails, scene.bundle is not attempted.
    const bool written = WriteBundle(folder + "/rock.bundle", {{"CAB-rock", &FillRockBundle}}) &&
                         WriteBundle(folder + "/scene.bundle", {{"CAB-scene", &FillSceneBundle},
                                                                {"BuildPlayer-level", &FillSceneLevel},
                                                                {"BuildPlayer-level.sharedAssets", &FillSceneSharedAssets}});
    DestroyPersistentManager();
    DestroyFileSystem();
    if (!written)
    {
        fprintf(stderr, "error: the fixture bundles could not be written to '%s'\n", argv[1]);
        return 1;
    }
    return 0;
}

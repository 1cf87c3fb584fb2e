/*
 * Packs one audio clip into an asset bundle by way of two scratch files. WriteBundleFile writes
 * the serialized objects and, through the clip writer, the sample bytes next to the final bundle;
 * both are read back into strings, and WriteBundleArchive joins them as two nodes. The node names
 * and the mount path stored in the clip have to agree for the samples to be found.
 */
#include "tools/data-folder-builder/SampleGameBundle.h"
#include <vector>
#include "Modules/AssetBundle/AssetBundle.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Files/FileHelpers.h"
#include "tools/data-folder-builder/AudioClipAssets.h"
#include "tools/data-folder-builder/BundleArchive.h"
#include "tools/data-folder-builder/DataFolderBuilderFiles.h"

namespace databuilder
{
const char kSoundBundlePath[] = "StreamingAssets/sounds";
const char kToneAssetName[] = "tone";

namespace
{
const char kBundleName[] = "sounds";
const char kSerializedNode[] = "CAB-sounds";
const char kResourceNode[] = "CAB-sounds.resource";
// Made of the two node names above: the mount is named after kSerializedNode and the file in it is
// kResourceNode, so renaming either means changing this too.
const char kResourceMountPath[] = "archive:/CAB-sounds/CAB-sounds.resource";
const char kToneContainerPath[] = "assets/sounds/tone.wav";

// The serialized file of the bundle at `path`, and the clip's resource bytes (written beside it
// by the clip writer, then taken back).
bool WriteBundleFile(const std::string& folder, const std::string& path, const AudioClipAsset& tone, std::string& resource)
{
    const std::string resourceScratch = std::string(kResourceNode) + ".scratch";
    {
        FileUnderConstruction file(path);
        AssetBundle* bundle = static_cast<AssetBundle*>(file.AddAt(AssetBundle::GetTypeStatic(), 1));
        AudioClipAsset stored = tone;
        stored.name = kToneAssetName;
        stored.storedSource = kResourceMountPath;
        std::vector<Object*> clips;
        if (bundle == nullptr || !AddAudioClips(file, folder, resourceScratch, {stored}, clips) || clips.size() != 1)
            return false;
        bundle->SetName(kBundleName);
        bundle->SetAssetBundleName(kBundleName);
        AssetInfo info;
        // Start 0 and size 1 cover the preload table's single entry, the clip pushed below.
        info.preloadIndex = 0;
        info.preloadSize = 1;
        info.asset = PPtr<Object>(clips[0]);
        bundle->GetPreloadTable().push_back(PPtr<Object>(clips[0]));
        bundle->GetContainer().insert(AssetBundle::Entry(core::string(kToneContainerPath), info));
        bundle->SetMainAsset(info);
        if (!file.Write())
            return false;
    }
    resource = TakeBackFile(folder + "/" + resourceScratch);
    return !resource.empty();
}
} // namespace

bool WriteSoundBundle(const std::string& dataFolder, const AudioClipAsset& tone)
{
    const std::string bundlePath = dataFolder + "/" + kSoundBundlePath;
    // Cut at the last slash: a data folder "out" gives "out/StreamingAssets", which must exist
    // before the scratch files are written into it.
    const std::string folder = bundlePath.substr(0, bundlePath.rfind('/'));
    const std::string serializedPath = bundlePath + ".serialized";
    std::string resource;
    bool written = CreateDirectoryRecursive(core::string(folder.c_str())) && WriteBundleFile(folder, serializedPath, tone, resource);
    const std::string serialized = written ? TakeBackFile(serializedPath) : std::string();
    return WriteBundleArchive(bundlePath, kSerializedNode, serialized, {{kResourceNode, resource}});
}
}

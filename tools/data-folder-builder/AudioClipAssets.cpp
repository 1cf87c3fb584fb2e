#include "tools/data-folder-builder/AudioClipAssets.h"

#include <cstdio>
#include "Modules/Audio/AudioClip.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "tools/data-folder-builder/DataFolderBuilderFiles.h"

namespace databuilder
{
namespace
{
constexpr size_t kPayloadAlignment = 16;

bool WriteWholeFile(const std::string& path, const std::string& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    bool written = file != nullptr && fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file != nullptr && fclose(file) != 0)
        written = false;
    if (!written)
        ErrorStringFormat("The data-folder builder cannot write '%s'", path.c_str());
    return written;
}
} // namespace

bool AddAudioClips(FileUnderConstruction& file, const std::string& folder, const std::string& resourceName,
    const std::vector<AudioClipAsset>& clips, std::vector<Object*>& objects, std::vector<uint64_t>* offsets)
{
    std::string resource(kPayloadAlignment, '\0');
    for (const AudioClipAsset& clip : clips)
    {
        const uint64_t offset = resource.size();
        resource += clip.payload;
        resource.resize((resource.size() + kPayloadAlignment - 1) / kPayloadAlignment * kPayloadAlignment, '\0');
        if (offsets)
            offsets->push_back(offset);
        AudioClip* object = file.Add<AudioClip>();
        if (object == nullptr)
            return false;
        object->SetName(clip.name.c_str());
        AudioClip::Definition definition;
        definition.frequency = clip.frequency;
        definition.channels = clip.channels;
        definition.bitsPerSample = clip.bitsPerSample;
        definition.length = clip.length;
        definition.loadType = clip.loadType;
        definition.compressionFormat = clip.compressionFormat;
        definition.preloadAudioData = clip.preloadAudioData;
        definition.resource.m_Source = (clip.storedSource.empty() ? resourceName : clip.storedSource).c_str();
        definition.resource.m_Offset = offset;
        definition.resource.m_Size = uint64_t(int64_t(clip.payload.size()) + clip.sizeDelta);
        object->SetDefinition(definition);
        objects.push_back(object);
    }
    return clips.empty() || WriteWholeFile(folder + "/" + resourceName, resource);
}

bool WriteAudioClipAssets(const std::string& folder, const std::string& assetsName, const std::string& resourceName,
    const std::vector<AudioClipAsset>& clips, std::vector<uint64_t>* offsets)
{
    const bool hadManager = GetPersistentManagerPtr() != nullptr;
    if (!hadManager)
        CreatePersistentManager();
    bool written = true;
    {
        FileUnderConstruction assets(folder + "/" + assetsName);
        std::vector<Object*> objects;
        written = AddAudioClips(assets, folder, resourceName, clips, objects, offsets) && assets.Write();
    }
    if (!hadManager)
        DestroyPersistentManager();
    return written;
}
}

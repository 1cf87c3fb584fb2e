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

bool WriteAudioClipAssets(const std::string& folder, const std::string& assetsName, const std::string& resourceName,
    const std::vector<AudioClipAsset>& clips, std::vector<uint64_t>* offsets)
{
    const bool hadManager = GetPersistentManagerPtr() != nullptr;
    if (!hadManager)
        CreatePersistentManager();
    std::string resource(kPayloadAlignment, '\0');
    bool written = true;
    {
        FileUnderConstruction assets(folder + "/" + assetsName);
        for (const AudioClipAsset& clip : clips)
        {
            const uint64_t offset = resource.size();
            resource += clip.payload;
            resource.resize((resource.size() + kPayloadAlignment - 1) / kPayloadAlignment * kPayloadAlignment, '\0');
            if (offsets)
                offsets->push_back(offset);
            AudioClip* object = assets.Add<AudioClip>();
            if (object == nullptr)
            {
                written = false;
                break;
            }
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
        }
        written = written && assets.Write() && WriteWholeFile(folder + "/" + resourceName, resource);
    }
    if (!hadManager)
        DestroyPersistentManager();
    return written;
}
}

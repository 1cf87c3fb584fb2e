// The runtime manager's output atlases: one set of engine textures per atlas of the scene
// mapping, the rectangles the kit writes systems' output into, their upload and release, and
// the table of realtime textures renderers sample.
#include "Runtime/Core/Encoding/Hash128Text.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/Runtime/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/Runtime/GITextures.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Scene/Lightmaps/EnlightenSceneMapping.h"
#include "Runtime/Scene/Lightmaps/LightmapSettings.h"

namespace
{
// The atlas sets keep instance IDs, not pointers: a texture destroyed elsewhere then resolves to
// null instead of dangling. ID 0 stands for no texture yet, and an object of another type is
// refused.
Texture2D* ResolveTexture(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = FindObjectInIdMap(instanceID);
    return object != nullptr && object->Is<Texture2D>() ? static_cast<Texture2D*>(object) : nullptr;
}

// A missing texture becomes the builtin black one, so an entry of the realtime table always names
// something that can be sampled.
uint32_t GPUTextureID(Texture2D* texture)
{
    return static_cast<uint32_t>(texture != nullptr ? texture->GetTextureID() : GetBuiltinBlackTextureID());
}
}

// Finds where a system's output begins inside the pixels of its atlas texture, creating the atlas
// set and the texture on first demand. Null means that the system has nowhere to write this
// output: it has no atlas in the mapping, its rectangle does not fit, or the texture or its pixels
// could not be had.
void* EnlightenRuntimeManager::GetSystemOutputPointer(const Hash128& inputSystemHash, AtlasedSystem& system, int32_t outputIndex,
                                                      const EnlightenSceneMapping& mapping)
{
    const int32_t systemIndex = mapping.FindSystemIndex(inputSystemHash);
    const EnlightenSystemInformation* information = systemIndex >= 0 ? &mapping.GetSystems()[static_cast<size_t>(systemIndex)] : nullptr;
    const EnlightenSystemAtlasInformation* atlas = information != nullptr ? mapping.GetSystemAtlas(information) : nullptr;
    if (atlas == nullptr)
    {
        system.SetAtlasTextureSet(nullptr);
        return nullptr;
    }
    // The map inserts a null pointer for a hash it has not seen, and the reference lets the new
    // set be stored in that same slot. Systems with the same atlas hash thereby share one set.
    GIAtlasTextureSet*& slot = m_Atlases[atlas->atlasHash];
    if (slot == nullptr)
        slot = new GIAtlasTextureSet();
    GIAtlasTextureSet& set = *slot;
    // Each call takes one use, which the kit system gives back when it goes.
    set.useCount.fetch_add(1, std::memory_order_acq_rel);
    system.SetAtlasTextureSet(&set);

    const int32_t size = atlas->atlasSize;
    Texture2D* texture = ResolveTexture(set.textureIDs[outputIndex]);
    // This covers both the first request and an ID that no longer resolves. The new texture holds
    // no output yet, so the two flags make IsConverged answer false until output has been written
    // and uploaded.
    if (texture == nullptr)
    {
        texture = CreateGITexture(size, size, outputIndex == 0 ? kGITextureIrradiance : kGITextureDirectionality);
        set.textureIDs[outputIndex] = texture != nullptr ? texture->GetInstanceID() : 0;
        set.textures[outputIndex].uploadPending = true;
        set.textures[outputIndex].hasData = false;
    }
    if (texture == nullptr)
        return nullptr;
    // The kit's threads write the whole output rectangle: it must lie inside the atlas.
    const RadiosityData* data = m_DataStore.FindSystemData(information->radiositySystemHash);
    // Without loaded system data the size counts as zero, and the test below then checks the
    // offsets alone.
    const int32_t width = data != nullptr && data->systemCore != nullptr ? data->systemCore->m_OutputWidth : 0;
    const int32_t height = data != nullptr && data->systemCore != nullptr ? data->systemCore->m_OutputHeight : 0;
    // The sums are made in 64 bits so that a large offset cannot wrap round and pass. In an atlas
    // of 512 texels, offset 480 with width 32 ends at 512 and fits, while width 33 is refused.
    if (information->atlasOffsetX < 0 || information->atlasOffsetY < 0 || static_cast<int64_t>(information->atlasOffsetX) + width > size ||
        static_cast<int64_t>(information->atlasOffsetY) + height > size)
    {
        ErrorStringFormat("The GI output of system %s (%d x %d at %d, %d) does not fit its atlas of %d texels.",
                          Hash128ToString(inputSystemHash).c_str(), width, height, information->atlasOffsetX, information->atlasOffsetY, size);
        return nullptr;
    }
    // The pixels must belong to this texture alone before their address is given out, or the kit
    // would write into data shared with another texture.
    texture->UnshareTextureData();
    SharedTextureData* pixels = texture->GetWritableTextureData();
    if (pixels == nullptr || pixels->data.empty())
        return nullptr;
    TextureFormat format = texture->GetTextureFormat();
    if (static_cast<int32_t>(format) == -1)
        format = TextureFormat(5);
    // Whole rows down to the Y offset, then texels along to the X offset. With rows of 1024 bytes
    // and 4 bytes a texel, offset (8, 2) gives 2 * 1024 + 8 * 4 = 2080.
    const size_t offset = static_cast<size_t>(GetRowBytesFromWidthAndFormat(size, format)) * static_cast<size_t>(information->atlasOffsetY) +
                          static_cast<size_t>(information->atlasOffsetX) * static_cast<size_t>(GetBytesFromTextureFormat(format));
    return pixels->data.data() + offset;
}

// Goes from the radiosity hash to the registered record, to the kit system and to the set that
// GetSystemOutputPointer attached to it. A break at any step gives null, so a system that is not
// registered has no texture here even if its atlas set exists.
Texture2D* EnlightenRuntimeManager::GetAtlasTexture(const Hash128& radiositySystemHash, int32_t index)
{
    if (index < 0 || index > 2)
        return nullptr;
    const GIHashedPair* record = m_RegisteredSystems.Find(radiositySystemHash);
    AtlasedSystem* system = record != nullptr ? FindKitSystem(record->value) : nullptr;
    GIAtlasTextureSet* set = system != nullptr ? system->GetAtlasTextureSet() : nullptr;
    return set != nullptr ? ResolveTexture(set->textureIDs[index]) : nullptr;
}

// Builds one entry per atlas, in the order of the mapping's atlases. The atlas's first system
// stands for all of them, since systems of one atlas share its texture set.
void EnlightenRuntimeManager::RefreshRealtimeTextureTable(const EnlightenSceneMapping& mapping)
{
    dynamic_array<LightmapTextureIDs> table(kMemTempAlloc);
    for (const EnlightenSystemAtlasInformation& atlas : mapping.GetSystemAtlases())
    {
        const size_t first = static_cast<size_t>(atlas.firstSystemId);
        // The cast turns a negative ID into a very large number, so this single test rejects both
        // ends of the range.
        if (first >= mapping.GetSystems().size())
            continue;
        const EnlightenSystemInformation& system = mapping.GetSystems()[first];
        Texture2D* irradiance = GetAtlasTexture(system.radiositySystemHash, 0);
        if (irradiance == nullptr)
            WarningStringFormat("GI output for inputsystem: %s (%s) is missing.", Hash128ToString(system.inputSystemHash).c_str(),
                                Hash128ToString(system.radiositySystemHash).c_str());
        table.push_back(LightmapTextureIDs{GPUTextureID(irradiance), GPUTextureID(GetAtlasTexture(system.radiositySystemHash, 1)),
                                           GPUTextureID(GetAtlasTexture(system.radiositySystemHash, 2))});
    }
    if (LightmapSettings* settings = GetLightmapSettingsIfExists())
        settings->SetRealtimeLightmapTextureIDs(table.data(), table.size());
}

// Setting the IDs to zero makes a second call on the same set harmless. The set's record itself is
// left for the caller to delete.
void EnlightenRuntimeManager::DestroyAtlasTextures(GIAtlasTextureSet& set)
{
    for (int32_t& id : set.textureIDs)
    {
        if (Texture2D* texture = ResolveTexture(id))
            DestroySingleObject(texture);
        id = 0;
    }
}

// True means that the atlas is no longer held, so an unknown hash also counts as success. False is
// returned only while a system still uses the set.
bool EnlightenRuntimeManager::ReleaseAtlasTextureSet(const Hash128& atlasHash)
{
    auto found = m_Atlases.find(atlasHash);
    if (found == m_Atlases.end())
        return true;
    // Systems still write through this set's pixels: its record and textures must stay.
    if (found->second->useCount.load(std::memory_order_acquire) >= 1)
    {
        ErrorString("Attempting to release atlas texture that is in use. Cannot release texture.");
        return false;
    }
    DestroyAtlasTextures(*found->second);
    delete found->second;
    m_Atlases.erase(found);
    return true;
}

// Sends each texture with new output to the GPU and tells whether there was one. Update raises the
// output generation on that result, which renews the versions of the debug images.
bool EnlightenRuntimeManager::UploadOutputTextures()
{
    bool uploaded = false;
    for (auto& atlas : m_Atlases)
    {
        GIAtlasTextureSet& set = *atlas.second;
        for (int32_t i = 0; i < 3; ++i)
        {
            if (!set.textures[i].uploadPending)
                continue;
            // Cleared before the upload, so that a flag raised again while Apply runs is kept for
            // the next call.
            set.textures[i].uploadPending = false;
            if (Texture2D* texture = ResolveTexture(set.textureIDs[i]))
                texture->Apply(false, false);
            uploaded = true;
        }
    }
    return uploaded;
}

// Drops the sets whose use count has fallen to zero. The acquire load pairs with the release of
// the last use, so what was written before that release is visible before the textures are
// destroyed.
void EnlightenRuntimeManager::ReleaseUnusedAtlases()
{
    for (auto it = m_Atlases.begin(); it != m_Atlases.end();)
    {
        if (it->second->useCount.load(std::memory_order_acquire) == 0)
        {
            DestroyAtlasTextures(*it->second);
            delete it->second;
            // Erasing invalidates the iterator, so the loop goes on from the one that erase
            // returns.
            it = m_Atlases.erase(it);
        }
        else
            ++it;
    }
}

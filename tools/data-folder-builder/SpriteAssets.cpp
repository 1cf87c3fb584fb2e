/*
 * Turns sprite descriptions into Sprite objects in a file being written, one at a time and in
 * order. Each has its texture looked up by index and its values checked before the object is made,
 * and the first failure ends the run, leaving the earlier sprites in the file and in `objects`.
 */
#include "tools/data-folder-builder/SpriteAssets.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Sprites/Sprite.h"
#include "tools/data-folder-builder/DataFolderBuilderFiles.h"

namespace databuilder
{
bool AddSprites(FileUnderConstruction& file, const std::vector<SpriteAsset>& sprites, const std::vector<Object*>& fileObjects,
    std::vector<Object*>& objects)
{
    for (const SpriteAsset& asset : sprites)
    {
        // The sign is tested before the cast, so the default of -1 gives null instead of a huge
        // index.
        Object* source = asset.texture >= 0 && size_t(asset.texture) < fileObjects.size() ? fileObjects[size_t(asset.texture)] : nullptr;
        Texture2D* texture = source != nullptr && source->GetType() == Texture2D::GetTypeStatic() ? static_cast<Texture2D*>(source) : nullptr;
        if (texture == nullptr)
        {
            ErrorStringFormat("The data-folder builder's sprite '%s' names object %d of its file, which is no texture", asset.name.c_str(),
                asset.texture);
            return false;
        }
        char error[256] = {};
        // Checked before file.Add, so a refused sprite leaves no half-made object in the file.
        if (!CheckSpriteCreation(*texture, asset.rect, asset.pixelsPerUnit, error, sizeof(error)))
        {
            ErrorStringFormat("The data-folder builder cannot write the sprite '%s': %s", asset.name.c_str(), error);
            return false;
        }
        Sprite* sprite = file.Add<Sprite>();
        if (sprite == nullptr)
            return false;
        sprite->Reset();
        sprite->SetName(asset.name.c_str());
        // The tight mesh is traced from the texture found by its instance id; objects of a file
        // being written are not in the id map, so the texture is entered for the tracing alone.
        const bool enterTexture = FindObjectInIdMap(texture->GetInstanceID()) != texture && RegisterObjectInstanceId(texture);
        sprite->Initialize(*texture, asset.rect, asset.pivot, asset.pixelsPerUnit, asset.detail, asset.extrude, asset.meshType, asset.border, false,
            nullptr, nullptr);
        // Only an entry made above is taken out again; a texture that was already in the map stays
        // there.
        if (enterTexture)
            UnregisterObjectInstanceId(texture);
        for (const std::string& tag : asset.atlasTags)
            sprite->GetAtlasTags().push_back(core::string(tag.c_str()));
        objects.push_back(sprite);
    }
    return true;
}
}

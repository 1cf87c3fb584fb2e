#include "tools/data-folder-builder/TileScene.h"

#include "Modules/Grid/Grid.h"
#include "Modules/Tilemap/Rendering/TilemapRenderer.h"
#include "Modules/Tilemap/TileScriptHost.h"
#include "Modules/Tilemap/Tilemap.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/Sprites/Sprite.h"
#include "tools/data-folder-builder/DataFolderBuilderFiles.h"
#include "tools/data-folder-builder/SampleFrameContent.h"
#include "tools/data-folder-builder/SpriteAssets.h"

namespace databuilder
{
namespace
{
const int32_t kMapSize = 16;

// While the builder fills the map, a tile asset is its own sprite.
class SpriteAssetTiles final : public ITileScriptHost
{
public:
    explicit SpriteAssetTiles(int32_t colliderType) : m_ColliderType(colliderType) {}
    bool RefreshTile(const Vector3Int& cell, InstanceID, Tilemap& tilemap) override
    {
        tilemap.RefreshTile(cell);
        return true;
    }
    bool GetTileData(const Vector3Int&, InstanceID tileAsset, Tilemap&, TileAssetData& out) override
    {
        out.sprite = tileAsset;
        out.colliderType = m_ColliderType;
        return true;
    }
    bool StartUp(const Vector3Int&, InstanceID, Tilemap&, GameObject*) override { return false; }
    bool GetTileAnimationData(const Vector3Int&, InstanceID, Tilemap&, TileAnimationData&) override { return false; }

private:
    int32_t m_ColliderType;
};

bool AddCamera(FileUnderConstruction& level)
{
    GameObject* go = AddGameObject(level, "TileCamera", nullptr, {"Camera"});
    if (go == nullptr)
        return false;
    MarkStoredActive(*go);
    go->QueryComponent<Transform>()->SetPositionWithoutNotification(Vector3f(8.0f, 8.0f, -10.0f));
    Camera* camera = go->QueryComponent<Camera>();
    camera->SetClearFlags(kCameraClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(8.0f);
    return true;
}

// The checkerboard, red where x + y is even.
bool FillCheckerboard(Tilemap& tilemap, Sprite& red, Sprite& green)
{
    std::vector<Sprite*> sprites;
    for (int32_t y = 0; y < kMapSize; ++y)
        for (int32_t x = 0; x < kMapSize; ++x)
            sprites.push_back((x + y) % 2 == 0 ? &red : &green);
    const int32_t kNoCollider = 0;
    return LaySpriteTiles(tilemap, Vector3Int(0, 0, 0), Vector3Int(kMapSize, kMapSize, 1), sprites, kNoCollider);
}
} // namespace

Texture2D* AddSolidTexture(FileUnderConstruction& level, const char* name, int size, uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> texels;
    for (int i = 0; i < size * size; ++i)
        texels.insert(texels.end(), {r, g, b, 255});
    Texture2D* texture = level.Add<Texture2D>();
    const int kNoMipMaps = 0;
    if (texture == nullptr || !texture->InitTexture(size, size, TextureFormat::RGBA32, kNoMipMaps, 1, 1) ||
        !texture->LoadRawTextureData(texels.data(), texels.size()))
        return nullptr;
    texture->SetName(name);
    return texture;
}

// The sprites are entered in the id map while the tilemap resolves them (objects of a file being
// written are not).
bool LaySpriteTiles(Tilemap& tilemap, const Vector3Int& origin, const Vector3Int& size, const std::vector<Sprite*>& sprites, int32_t colliderType)
{
    std::vector<Sprite*> entered;
    std::vector<InstanceID> assets;
    for (Sprite* sprite : sprites)
    {
        if (FindObjectInIdMap(sprite->GetInstanceID()) != sprite && RegisterObjectInstanceId(sprite))
            entered.push_back(sprite);
        assets.push_back(sprite->GetInstanceID());
    }
    const size_t before = tilemap.GetTileCount();
    SpriteAssetTiles tiles(colliderType);
    ITileScriptHost& previous = GetTileScriptHost();
    SetTileScriptHost(&tiles);
    tilemap.SetTileAssetsBlock(origin, size, assets.data(), assets.size());
    SetTileScriptHost(&previous);
    for (Sprite* sprite : entered)
        UnregisterObjectInstanceId(sprite);
    return tilemap.GetTileCount() == before + sprites.size();
}

bool AddTileScene(FileUnderConstruction& level, const std::string&, int, std::vector<Object*>& assets)
{
    std::vector<Object*> textures;
    Texture2D* redTexture = AddSolidTexture(level, "RedTile", 2, 255, 0, 0);
    Texture2D* greenTexture = AddSolidTexture(level, "GreenTile", 2, 0, 255, 0);
    if (redTexture != nullptr && greenTexture != nullptr)
        textures = {redTexture, greenTexture};
    std::vector<Object*> sprites;
    const std::vector<SpriteAsset> descriptions = {
        SpriteAsset{"RedTile", 0, Rectf(0, 0, 2, 2), Vector2f(0.5f, 0.5f), 2.0f, 0},
        SpriteAsset{"GreenTile", 1, Rectf(0, 0, 2, 2), Vector2f(0.5f, 0.5f), 2.0f, 0},
    };
    Shader* shader = AddPackedShader(level, "Sprites-Tilemap.json");
    Material* material = level.Add<Material>();
    GameObject* grid = AddGameObject(level, "TileGrid", nullptr, {"Grid"});
    GameObject* map = grid != nullptr ? AddGameObject(level, "Tilemap", grid->QueryComponent<Transform>(), {"Tilemap", "TilemapRenderer"}) : nullptr;
    if (textures.empty() || !AddSprites(level, descriptions, textures, sprites) || sprites.size() != 2 || shader == nullptr || material == nullptr ||
        map == nullptr || !AddCamera(level))
    {
        ErrorString("The data-folder builder cannot write the tile scene");
        return false;
    }
    material->SetName("TilemapMaterial");
    material->SetShader(shader);
    MarkStoredActive(*grid);
    MarkStoredActive(*map);
    TilemapRenderer* renderer = map->QueryComponent<TilemapRenderer>();
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(MaterialReference::FromInstanceID(material->GetInstanceID()), 0);
    if (!FillCheckerboard(*map->QueryComponent<Tilemap>(), *static_cast<Sprite*>(sprites[0]), *static_cast<Sprite*>(sprites[1])))
    {
        ErrorString("The data-folder builder cannot fill the tile scene's map");
        return false;
    }
    assets.insert(assets.end(), sprites.begin(), sprites.end());
    return true;
}
}

/*
 * Builds a level holding a grid, a 16 x 16 tilemap, a camera, two textures, their sprites and a
 * material, and supplies the helpers that make solid textures and stored tile assets. AddTileScene
 * creates the objects first and checks them together, then fills the map through LaySpriteTiles
 * and LayTiles. LayTiles replaces the global tile script host with a table-backed one while the
 * tilemap edits itself, then puts the former host back. AddTileAsset stands apart from that path:
 * it stores a script object whose field values stay in a static container.
 */
#include "tools/data-folder-builder/TileScene.h"

#include "Modules/Grid/Grid.h"
#include "Modules/Tilemap/Rendering/TilemapRenderer.h"
#include "Modules/Tilemap/TileScriptHost.h"
#include "Modules/Tilemap/Tilemap.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Transfer/StreamedBinaryWrite.h"
#include "tools/data-folder-builder/DataFolderBuilderFiles.h"
#include "tools/data-folder-builder/SampleFrameContent.h"
#include "tools/data-folder-builder/SpriteAssets.h"
#include <deque>

namespace databuilder
{
namespace
{
const int32_t kMapSize = 16;

// While the builder fills the map, each tile asset shows what its table entry says: the builder
// runs no tile scripts.
class TableTiles final : public ITileScriptHost
{
public:
    // The table is held by reference, so it must outlive the host; LayTiles declares the table
    // first and keeps both as locals.
    explicit TableTiles(const std::vector<std::pair<InstanceID, TileAssetData>>& table) : m_Table(table) {}
    bool RefreshTile(const Vector3Int& cell, InstanceID, Tilemap& tilemap) override
    {
        tilemap.RefreshTile(cell);
        return true;
    }
    bool GetTileData(const Vector3Int&, InstanceID tileAsset, Tilemap&, TileAssetData& out) override
    {
        // The first entry with the asset's id wins and the cell is ignored. LayTiles adds one
        // entry per tile, so an asset laid in several cells shows the data of its first entry in
        // all of them; tiles that share an asset must carry equal data.
        for (const auto& [asset, data] : m_Table)
            if (asset == tileAsset)
            {
                out = data;
                return true;
            }
        return false;
    }
    bool StartUp(const Vector3Int&, InstanceID, Tilemap&, GameObject*) override { return false; }
    bool GetTileAnimationData(const Vector3Int&, InstanceID, Tilemap&, TileAnimationData&) override { return false; }

private:
    const std::vector<std::pair<InstanceID, TileAssetData>>& m_Table;
};

// A reference field of a script, as the script serializer stores it, of the type named `kTypeName`.
template <const char* kTypeName>
struct ScriptObjectReference
{
    InstanceID id = kInstanceIDNone;
    static const char* GetTypeString() { return kTypeName; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.TransferPPtrInstanceID(id); }
};
// These are named arrays because a string literal cannot be a template argument.
constexpr char kObjectReferenceType[] = "PPtr<$Object>";
constexpr char kGameObjectReferenceType[] = "PPtr<$GameObject>";

// The serialized fields of the tilemap module's class "Tile", in its names and order.
struct TileFields final : SerializedTrailingFields
{
    ScriptObjectReference<kObjectReferenceType> sprite;
    ColorRGBAf color;
    Matrix4x4f transform;
    ScriptObjectReference<kGameObjectReferenceType> gameObject;
    int32_t flags = 0;
    int32_t colliderType = 0;

    // Describe and Write both run this one list, so the type tree and the written bytes keep the
    // same fields in the same order.
    template <class TransferFunction> void TransferFields(TransferFunction& transfer)
    {
        transfer.Transfer(sprite, "sprite");
        transfer.Transfer(color, "color");
        transfer.Transfer(transform, "transform");
        transfer.Transfer(gameObject, "gameObject");
        transfer.Transfer(flags, "flags");
        transfer.Transfer(colliderType, "colliderType");
    }
    void Describe(GenerateTypeTreeTransfer& transfer) override { TransferFields(transfer); }
    void Write(StreamedBinaryWrite& transfer) override { TransferFields(transfer); }
};

// The level files are written after the scenes are described: the tiles' script data lives until then.
std::deque<TileFields>& StoredTileFields()
{
    // A deque keeps references to its elements valid when emplace_back adds more, whereas a vector
    // could move them. AddTileAsset hands such a reference to SetScriptData, and later calls add
    // further entries.
    static std::deque<TileFields> fields;
    return fields;
}

bool AddCamera(FileUnderConstruction& level)
{
    GameObject* go = AddGameObject(level, "TileCamera", nullptr, {"Camera"});
    if (go == nullptr)
        return false;
    MarkStoredActive(*go);
    // The map spans 0 to 16 on both axes, so its centre is (8, 8), and an orthographic size of 8
    // reaches 8 units up and down from there. A change of kMapSize needs both values changed.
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
    // The list follows the row order that LayTiles expects, so cell (x, y) is entry y * 16 + x:
    // (0, 0) is red, (1, 0) and (0, 1) are green, (1, 1) is red again.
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
    // Each texel takes four bytes, so a 2 x 2 texture gets 16 bytes, the full size of its single
    // RGBA32 level.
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

MonoBehaviour* AddTileAsset(FileUnderConstruction& level, const char* name, const TileAssetData& data)
{
    MonoScript* script = level.Add<MonoScript>();
    // The behaviour is added only once the script exists, so the one null test on `tile` covers
    // both.
    MonoBehaviour* tile = script != nullptr ? level.Add<MonoBehaviour>() : nullptr;
    if (tile == nullptr)
    {
        ErrorStringFormat("The data-folder builder cannot store the tile asset '%s'", name);
        return nullptr;
    }
    script->SetName("Tile");
    script->Init(core::string(), core::string("Tile"), core::string("TovanEngine.Tilemaps"), core::string("TovanEngine.TilemapModule.dll"), false);
    tile->SetName(name);
    tile->BindScriptBeforeRead(script->GetInstanceID(), script);
    TileFields& fields = StoredTileFields().emplace_back();
    fields.sprite.id = data.sprite;
    fields.color = data.color;
    fields.transform = data.transform;
    fields.gameObject.id = data.gameObject;
    fields.flags = int32_t(data.flags);
    fields.colliderType = data.colliderType;
    level.SetScriptData(*tile, GetPersistentManager().FindLocalId(script->GetInstanceID()), fields);
    return tile;
}

// The assets are entered in the id map while the tilemap resolves them (objects of a file being
// written are not).
bool LayTiles(Tilemap& tilemap, const Vector3Int& origin, const Vector3Int& size, const std::vector<StoredTile>& tiles)
{
    std::vector<Object*> entered;
    std::vector<InstanceID> assets;
    std::vector<std::pair<InstanceID, TileAssetData>> table;
    for (const StoredTile& tile : tiles)
    {
        // An asset already in the map is not listed in `entered`, so the clean-up below removes
        // only what was registered here. A sprite that recurs, such as the red one in 128 cells,
        // is registered at its first tile and found at the later ones.
        if (FindObjectInIdMap(tile.asset->GetInstanceID()) != tile.asset && RegisterObjectInstanceId(tile.asset))
            entered.push_back(tile.asset);
        assets.push_back(tile.asset->GetInstanceID());
        table.emplace_back(tile.asset->GetInstanceID(), tile.data);
    }
    const size_t before = tilemap.GetTileCount();
    TableTiles host(table);
    ITileScriptHost& previous = GetTileScriptHost();
    // The host is global state and points to a local, so the former one must be back in place
    // before this function returns.
    SetTileScriptHost(&host);
    tilemap.SetTileAssetsBlock(origin, size, assets.data(), assets.size());
    SetTileScriptHost(&previous);
    for (Object* asset : entered)
        UnregisterObjectInstanceId(asset);
    // Each tile must raise the count by one: 256 tiles on an empty map give 256. A cell that was
    // filled beforehand adds nothing to the count, so the block has to start empty for this to be
    // true.
    return tilemap.GetTileCount() == before + tiles.size();
}

bool LaySpriteTiles(Tilemap& tilemap, const Vector3Int& origin, const Vector3Int& size, const std::vector<Sprite*>& sprites, int32_t colliderType)
{
    std::vector<StoredTile> tiles;
    for (Sprite* sprite : sprites)
    {
        StoredTile tile{sprite, TileAssetData()};
        tile.data.sprite = sprite->GetInstanceID();
        tile.data.colliderType = colliderType;
        tiles.push_back(tile);
    }
    return LayTiles(tilemap, origin, size, tiles);
}

bool AddTileScene(FileUnderConstruction& level, const std::string&, int, std::vector<Object*>& assets)
{
    std::vector<Object*> textures;
    Texture2D* redTexture = AddSolidTexture(level, "RedTile", 2, 255, 0, 0);
    Texture2D* greenTexture = AddSolidTexture(level, "GreenTile", 2, 0, 255, 0);
    // The list is filled only when both textures exist, so an empty list below stands for the
    // failure of either.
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
    // The tests run left to right: AddSprites is called only with both textures at hand, and
    // AddCamera only once everything else exists. The size test covers the uses of sprites[0] and
    // sprites[1] below.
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
    // The caller's list grows only on success, with the red sprite before the green one.
    assets.insert(assets.end(), sprites.begin(), sprites.end());
    return true;
}
}

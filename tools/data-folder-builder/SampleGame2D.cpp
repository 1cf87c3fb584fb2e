#include "tools/data-folder-builder/SampleGame2D.h"
#include <vector>
#include "Modules/Grid/Grid.h"
#include "Modules/Physics2D/BoxCollider2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Modules/Physics2D/Tilemap/TilemapCollider2D.h"
#include "Modules/Tilemap/Rendering/TilemapRenderer.h"
#include "Modules/Tilemap/Tilemap.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Sprites/SpriteRenderer.h"
#include "tools/data-folder-builder/DataFolderBuilderFiles.h"
#include "tools/data-folder-builder/PlacedObjects.h"
#include "tools/data-folder-builder/SampleFrameContent.h"
#include "tools/data-folder-builder/SpriteAssets.h"
#include "tools/data-folder-builder/TileScene.h"

namespace databuilder
{
namespace
{
// The set-up the game's check (tools/sample-game/check_sample_2d.py) computes from: the grid is
// raised by half a cell and moved by half a cell so that the row's cells stand on the ground's top
// (y = -0.5) right of the cube in the first frame, the sprite above the middle tile.
const Vector3f kGridPosition(0.5f, 0.5f, 0.0f);
const Vector3Int kFirstTileCell(-5, -1, 0);
const int kTileCount = 3;
const int kTileTexels = 16;
const uint8_t kTileColour[3] = {90, 90, 160};
const int kSpriteTexels = 32;
const float kSpritePixelsPerUnit = 100.0f;
const uint8_t kSpriteColour[3] = {250, 220, 40};
const Vector3f kSpriteStart(-3.0f, 2.0f, 0.0f);
const Vector3f kSpriteOutOfViewShift(-30.0f, 0.0f, 0.0f);
bool gSpriteOutOfView = false;

Material* AddMaterial(FileUnderConstruction& level, const char* name, const char* shaderDescription)
{
    Shader* shader = AddPackedShader(level, shaderDescription);
    Material* material = shader != nullptr ? level.Add<Material>() : nullptr;
    if (material == nullptr)
        return nullptr;
    material->SetName(name);
    material->SetShader(shader);
    return material;
}

// One sprite over the whole of a solid texture.
Sprite* AddSolidSprite(FileUnderConstruction& level, const char* name, int texels, const uint8_t (&colour)[3], float pixelsPerUnit)
{
    Texture2D* texture = AddSolidTexture(level, name, texels, colour[0], colour[1], colour[2]);
    std::vector<Object*> sprites;
    const int32_t kFullRect = 0;
    const SpriteAsset description{name, 0, Rectf(0, 0, float(texels), float(texels)), Vector2f(0.5f, 0.5f), pixelsPerUnit, 0, kFullRect};
    if (texture == nullptr || !AddSprites(level, {description}, {texture}, sprites) || sprites.size() != 1)
        return nullptr;
    // Stored as a game stores its colour textures, so that a linear-space game shows the same colour.
    const int32_t kSRGBColorSpace = 1;
    texture->SetColorSpaceNoApply(kSRGBColorSpace);
    return static_cast<Sprite*>(sprites[0]);
}

// A tile fills its unit cell: its texture's 16 texels at 16 pixels per unit.
bool AddTileRow(FileUnderConstruction& level)
{
    Sprite* tile = AddSolidSprite(level, "SampleTile", kTileTexels, kTileColour, float(kTileTexels));
    Material* material = AddMaterial(level, "SampleTilemapMaterial", "Sprites-Tilemap.json");
    GameObject* grid = AddPlacedObject(level, "Grid", kGridPosition);
    if (tile == nullptr || material == nullptr || grid == nullptr || AddComponentTo<Grid>(level, *grid) == nullptr)
        return false;
    GameObject* map = AddGameObject(level, "Tilemap", grid->QueryComponent<Transform>(), {});
    if (map == nullptr)
        return false;
    MarkStoredActive(*map);
    Tilemap* tilemap = AddComponentTo<Tilemap>(level, *map);
    TilemapRenderer* renderer = AddComponentTo<TilemapRenderer>(level, *map);
    if (tilemap == nullptr || renderer == nullptr || AddComponentTo<TilemapCollider2D>(level, *map) == nullptr)
        return false;
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(MaterialReference::FromInstanceID(material->GetInstanceID()), 0);
    return LaySpriteTiles(*tilemap, kFirstTileCell, Vector3Int(kTileCount, 1, 1), std::vector<Sprite*>(kTileCount, tile), kTileColliderGrid);
}

// The sprite's body keeps the defaults the check assumes: mass 1, gravity scale 1, no drag, no
// interpolation, discrete collision detection.
bool AddFallingSprite(FileUnderConstruction& level)
{
    Sprite* sprite = AddSolidSprite(level, "SampleSprite", kSpriteTexels, kSpriteColour, kSpritePixelsPerUnit);
    Material* material = AddMaterial(level, "SampleSpriteMaterial", "Sprites-Default.json");
    GameObject* go = AddPlacedObject(level, "Sprite", gSpriteOutOfView ? kSpriteStart + kSpriteOutOfViewShift : kSpriteStart);
    SpriteRenderer* renderer = go != nullptr ? AddComponentTo<SpriteRenderer>(level, *go) : nullptr;
    Rigidbody2D* body = renderer != nullptr ? AddComponentTo<Rigidbody2D>(level, *go) : nullptr;
    BoxCollider2D* box = body != nullptr ? AddComponentTo<BoxCollider2D>(level, *go) : nullptr;
    if (sprite == nullptr || material == nullptr || box == nullptr)
        return false;
    const float side = float(kSpriteTexels) / kSpritePixelsPerUnit;
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(MaterialReference::FromInstanceID(material->GetInstanceID()), 0);
    renderer->SetSprite(sprite->GetInstanceID());
    renderer->SetSize(Vector2f(side, side));
    box->SetSize(Vector2f(side, side));
    return AddScript(level, *go, "SpriteScript");
}
} // namespace

void SetSampleSpriteOutOfView(bool outOfView)
{
    gSpriteOutOfView = outOfView;
}

bool AddSampleGame2D(FileUnderConstruction& level)
{
    if (AddTileRow(level) && AddFallingSprite(level))
        return true;
    ErrorString("The data-folder builder cannot write the sample game's tile row or its falling sprite");
    return false;
}
}

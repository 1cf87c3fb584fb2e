#pragma once
// Texture sheet animation: each particle walks through the frames of a sheet over its life, the
// tiles of a grid over the material's texture or a list of sprites. The frame position is a
// number in [0, 1) that the renderer multiplies by the frame count.
//
// Stored form (no version): "enabled", "mode", "frameOverTime", "startFrame" (MinMaxCurve),
// "tilesX", "tilesY", "animationType", "rowIndex", "cycles", "uvChannelMask", "flipU", "flipV",
// "randomRow" (aligned after it), "sprites" (vector of SpriteData{"sprite": PPtr<Object>}).
//
// Tile counts may hold anything a script wrote; every user reads them through GetUsableTilesX/Y,
// which keeps them within what the renderer's 12-bit fields carry.
#include <cstddef>
#include <cstdint>
#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Modules/ParticleSystem/Modules/ParticleModule.h"
#include "Modules/ParticleSystem/Rendering/ParticleGeometryJobParams.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Utilities/SerializeDeclarations.h"
#include "Runtime/Objects/PPtr.h"

class ParticleSystemParticles;
class Renderer;

// One sprite frame as the renderer reads it: the rectangle's corners in texture coordinates, the
// pivot offset from the centre and the size relative to the first sprite.
using SpriteFrameRecord = ParticleSpriteFrame;

// One entry of the sprite list as stored.
struct SpriteData
{
    PPtr<Object> sprite;

    // m_FileID (4) and m_PathID (8).
    static constexpr uint64_t kMinStoredSize = 12;
    DECLARE_SERIALIZE(SpriteData)
};

// What the sprite module tells about one sprite. `found` is false for an id that is no sprite.
struct ParticleSpriteInfo
{
    bool found = false;
    float rect[4] = {0, 0, 0, 0};  // x, y, width, height in texels
    float pivot[2] = {0.5f, 0.5f};
    // The sprite's texture: instance id (0 when it has none or it cannot be resolved), its data
    // size in texels and its graphics id.
    int32_t textureInstanceId = 0;
    int32_t textureWidth = 0;
    int32_t textureHeight = 0;
    int32_t textureGraphicsId = 0;
};
// Resolves a sprite instance id; loads it when needed. The particle module sets it at start-up
// (Modules/UVModuleSpriteLookup.h); while it is null no entry resolves.
using ParticleSpriteLookup = bool (*)(int32_t instanceId, ParticleSpriteInfo& out);
void SetParticleSpriteLookup(ParticleSpriteLookup lookup);
ParticleSpriteLookup GetParticleSpriteLookup();

// The row a random value in [0, 1] picks among `tilesY` rows; 1 itself picks the last row.
int UVSheetRow(float random, int tilesY);

enum UVAnimationMode : int32_t
{
    kUVModeGrid = 0,
    kUVModeSprites = 1,
};

enum UVAnimationType : int32_t
{
    kUVAnimationWholeSheet = 0,
    kUVAnimationSingleRow = 1,
};

class UVModule : public ParticleModule
{
public:
    static constexpr const char* kSerializedName = "UVModule";
    static const char* GetTypeString() { return kSerializedName; }
    // The largest tile count the renderer's packed fields carry.
    static constexpr int kMaxTiles = 4095;
    // The largest frame position: the end of life stays inside the last frame.
    static constexpr float kMaxFramePosition = 0.9999f;

    // Off, grid of 1 × 1, a ramp over the whole life, one null sprite entry (an existing first
    // entry is kept). The runtime records and the override flag are left alone.
    void Reset();
    // Brings every field into its range after a transfer (see the header comment of the .cpp).
    void CheckConsistency();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Appends a sprite; the lone null placeholder is replaced by the first one added.
    void AddSprite(int32_t instanceId);

    int GetUsableTilesX() const { return ClampTiles(tilesX); }
    int GetUsableTilesY() const { return ClampTiles(tilesY); }

    // Frame positions of particles [0, count) and the padding up to the next multiple of four;
    // `frames` holds at least that many floats. Every value lies in [0, 0.99999994].
    void UpdateFrames(const ParticleSystemParticles& particles, float* frames) const;

    // Sprite mode: rebuilds the records when the list or its sprites changed and points the
    // renderer's "_MainTex" at the first sprite's texture; otherwise removes that override.
    // `jobPending`: a geometry job of this system may read the records, which then stay as they are.
    void UpdateSpriteRenderData(Renderer& renderer, bool jobPending);
    const SpriteFrameRecord* GetSpriteRecords() const { return spriteRenderData.data(); }
    int GetSpriteRecordCount() const { return int(spriteRenderData.size()); }
    // The figures the geometry of a draw needs.
    ParticleTextureSheetInfo GetTextureSheetInfo() const;

    int32_t mode = kUVModeGrid;
    MinMaxCurve frameOverTime;
    MinMaxCurve startFrame;
    int32_t tilesX = 1;
    int32_t tilesY = 1;
    int32_t animationType = kUVAnimationWholeSheet;
    int32_t rowIndex = 0;
    float cycles = 1.0f;
    int32_t uvChannelMask = -1;
    float flipU = 0.0f;
    float flipV = 0.0f;
    bool randomRow = true;
    bool mainTexOverridden = false;
    dynamic_array<SpriteData> sprites;
    dynamic_array<SpriteFrameRecord> spriteRenderData;

private:
    static int ClampTiles(int32_t tiles) { return tiles < 1 ? 1 : (tiles > kMaxTiles ? kMaxTiles : tiles); }
    void RemoveMainTexOverride(Renderer& renderer);
    void BuildSpriteRecords(ParticleSpriteInfo& first);
    // What the records were built from, to rebuild only on a change.
    uint64_t m_SpriteSourceHash = 0;
    bool m_SpriteRecordsBuilt = false;
    // The "_MainTex" the renderer's own properties held before the override, restored after it.
    bool m_HadMainTex = false;
    uint8_t m_SavedMainTex[32] = {};
};

extern ParticleModuleRowsHandler<UVModule> g_UVModulePropertyHandler;

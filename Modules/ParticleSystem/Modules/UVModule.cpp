/*
 * Keeps the settings of texture sheet animation: it reads and writes their stored form, resets
 * them, brings them into range and hands the renderer a summary. Values from a transfer may be
 * anything until CheckConsistency has run, though the summary reads tile counts through their own
 * clamp. The sprite list and the records built from it are separate arrays, and the summary points
 * into the records without owning them. The rows at the end expose the enabled flag and the two
 * curves as properties.
 */
#include "Modules/ParticleSystem/Modules/UVModule.h"
#include <cmath>
#include "Modules/ParticleSystem/Modules/CurvePropertyRows.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Transfer/Transfer.h"

template<class TransferFunction>
void SpriteData::Transfer(TransferFunction& transfer)
{
    TRANSFER(sprite);
}

template<class TransferFunction>
void UVModule::Transfer(TransferFunction& transfer)
{
    ParticleModule::Transfer(transfer);
    TRANSFER(mode);
    TRANSFER(frameOverTime);
    TRANSFER(startFrame);
    TRANSFER(tilesX);
    TRANSFER(tilesY);
    TRANSFER(animationType);
    TRANSFER(rowIndex);
    TRANSFER(cycles);
    TRANSFER(uvChannelMask);
    TRANSFER(flipU);
    TRANSFER(flipV);
    TRANSFER(randomRow);
    // The bool before this takes a single byte, so the stream is padded before the sprite list.
    // The order of these calls is the stored layout.
    transfer.Align();
    TRANSFER(sprites);
}

#define INSTANTIATE_UV_TRANSFER(Kind, ...)       \
    template void SpriteData::Transfer(Kind&); \
    template void UVModule::Transfer(Kind&);
TOVAN_FOR_EACH_TRANSFER_KIND(INSTANTIATE_UV_TRANSFER)
#undef INSTANTIATE_UV_TRANSFER

void UVModule::Reset()
{
    m_Enabled = false;
    mode = kUVModeGrid;
    frameOverTime.Reset(kCurveModeCurve, kMaxFramePosition);
    startFrame.Reset(kCurveModeConstant, 0.0f);
    tilesX = 1;
    tilesY = 1;
    animationType = kUVAnimationWholeSheet;
    rowIndex = 0;
    cycles = 1.0f;
    uvChannelMask = -1;
    flipU = 0.0f;
    flipV = 0.0f;
    randomRow = true;
    // One entry remains either way. The uninitialized resize only ever shrinks here, so it exposes
    // no unset entry.
    if (sprites.empty())
        sprites.push_back(SpriteData());
    else
        sprites.resize_uninitialized(1);
}

namespace
{
// [0, 0.9999]; NaN, which no comparison catches, becomes 0.
float ClampFramePosition(float value)
{
    if (!(value > 0.0f))
        return 0.0f;
    return value > UVModule::kMaxFramePosition ? UVModule::kMaxFramePosition : value;
}

float ClampUnit(float value)
{
    if (!(value > 0.0f))
        return 0.0f;
    return value < 1.0f ? value : 1.0f;
}

void ClampCurveScalar(MinMaxCurve& curve)
{
    curve.SetScalar(ClampFramePosition(curve.GetScalar()));
    curve.CalculateIsOptimized();
}
} // namespace

void UVModule::CheckConsistency()
{
    // Any positive value becomes single row, and zero or a negative one the whole sheet.
    animationType = animationType > 0 ? kUVAnimationSingleRow : kUVAnimationWholeSheet;
    tilesX = tilesX <= 0 ? 1 : tilesX;
    tilesY = tilesY <= 0 ? 1 : tilesY;
    // Whole cycles only; NaN (from a file or a script) counts as unset, like a count below 1.
    const float whole = std::trunc(cycles);
    // 2.7 becomes 2, while 0.5 and NaN become 1.
    cycles = whole >= 1.0f ? whole : 1.0f;
    // Needs tilesY already raised to at least 1 above: with 4 rows, index 9 becomes 3.
    rowIndex = rowIndex < 0 ? 0 : (rowIndex < tilesY - 1 ? rowIndex : tilesY - 1);
    ClampCurveScalar(frameOverTime);
    ClampCurveScalar(startFrame);
    flipU = ClampUnit(flipU);
    flipV = ClampUnit(flipV);
}

void UVModule::AddSprite(int32_t instanceId)
{
    if (sprites.size() == 1 && sprites[0].sprite.GetInstanceID() == 0)
        sprites.resize_uninitialized(0);
    if (sprites.size() == sprites.capacity())
        sprites.reserve(sprites.capacity() == 0 ? 1 : sprites.capacity() * 2);
    SpriteData entry;
    entry.sprite.SetInstanceID(instanceId);
    sprites.push_back(entry);
}

ParticleTextureSheetInfo UVModule::GetTextureSheetInfo() const
{
    ParticleTextureSheetInfo info;
    info.enabled = m_Enabled;
    info.spriteMode = mode == kUVModeSprites;
    info.tilesX = GetUsableTilesX();
    info.tilesY = GetUsableTilesY();
    // Keeps the low six bits, so the default of -1 becomes 63, all six set.
    info.uvChannelMask = uint8_t(uvChannelMask & 0x3F);
    info.flipU = flipU;
    info.flipV = flipV;
    if (info.spriteMode && !spriteRenderData.empty())
    {
        info.spriteCount = int32_t(spriteRenderData.size());
        // Borrowed from spriteRenderData, so the pointer holds only until that array is rebuilt or
        // resized.
        info.sprites = spriteRenderData.data();
    }
    return info;
}

namespace
{
using UVRow = ParticlePropertyRow<UVModule>;
const UVRow kUVRows[] = {
    EnabledPropertyRow<UVModule>("UVModule.enabled"),
    CURVE_PROPERTY_ROWS(UVModule, frameOverTime, "UVModule"),
    CURVE_PROPERTY_ROWS(UVModule, startFrame, "UVModule"),
};
// One row for the enabled flag and two for each of the two curves.
static_assert(sizeof(kUVRows) / sizeof(kUVRows[0]) == 5, "the texture sheet module animates 5 values");

UVModule* UVModuleOf(ParticlePropertyTarget& target)
{
    return target.modules ? &target.modules->m_UVModule : nullptr;
}
} // namespace

ParticleModuleRowsHandler<UVModule> g_UVModulePropertyHandler(kUVRows, &UVModuleOf);

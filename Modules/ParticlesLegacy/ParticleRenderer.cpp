/*
 * Keeps the settings of the legacy particle renderer and derives from them the table of texture
 * rectangles, one per tile of the sheet. The tile counts are stored data but the table is not, so
 * AwakeFromLoad builds it again after a load. The tile setters rebuild it at once, while
 * SetUVFrames replaces it with rectangles from the caller until the next rebuild. A 1 x 1 grid is
 * held as an empty table.
 */
#include "Modules/ParticlesLegacy/ParticleRenderer.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Transfer/Transfer.h"

ParticleRenderer::ParticleRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode, kRendererLegacyParticle), m_UVFrames(label)
{
}

ParticleRenderer::~ParticleRenderer() = default;

// The type tag is tested first because the cast down to Renderer is valid only for a matching
// base; the class test then guards the second cast. Null gives null.
ParticleRenderer* ParticleRenderer::FromBase(BaseRenderer* base)
{
    if (base == nullptr || base->GetRendererType() != kRendererLegacyParticle)
        return nullptr;
    Renderer* renderer = static_cast<Renderer*>(base);
    return renderer->Is<ParticleRenderer>() ? static_cast<ParticleRenderer*>(renderer) : nullptr;
}

namespace
{
// The stored group of the three texture-sheet fields.
struct UVAnimation
{
    // References, so a read through this group writes straight into the renderer's own fields.
    int32_t& xTile;
    int32_t& yTile;
    float& cycles;
    DECLARE_SERIALIZE_NO_PPTR(UVAnimation)
};

template<class TransferFunction>
void UVAnimation::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(xTile, "x Tile");
    transfer.Transfer(yTile, "y Tile");
    transfer.Transfer(cycles, "cycles");
}
} // namespace

template<class TransferFunction>
void ParticleRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TRANSFER(m_CameraVelocityScale);
    TRANSFER(m_StretchParticles);
    TRANSFER(m_LengthScale);
    TRANSFER(m_VelocityScale);
    TRANSFER(m_MaxParticleSize);
    if constexpr (kIsSafeReadKind<TransferFunction>)
    {
        // Old data ends the transfer here, so m_YTile and m_Cycles keep the values they had before
        // the read.
        if (!transfer.IsCurrentVersion())
        {
            // Version 1 stored only a column count.
            transfer.Transfer(m_XTile, "m_AnimatedTextureCount");
            return;
        }
    }
    UVAnimation uv{m_XTile, m_YTile, m_Cycles};
    transfer.Transfer(uv, "UV Animation");
}
IMPLEMENT_TRANSFERS(ParticleRenderer)

void ParticleRenderer::Reset()
{
    Super::Reset();
    m_StretchParticles = 0;
    m_LengthScale = 2.0f;
    m_VelocityScale = 0.0f;
    m_MaxParticleSize = 0.25f;
    m_XTile = 1;
    m_YTile = 1;
    m_Cycles = 1.0f;
    m_CameraVelocityScale = 0.0f;
}

void ParticleRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    RebuildUVFrames();
}

void ParticleRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    // Written as "greater than, else zero" so that NaN, which fails every comparison, also becomes
    // 0.
    m_MaxParticleSize = m_MaxParticleSize > 0.0f ? m_MaxParticleSize : 0.0f;
    m_XTile = m_XTile > 1 ? m_XTile : 1;
    m_YTile = m_YTile > 1 ? m_YTile : 1;
    m_Cycles = m_Cycles > 0.0f ? m_Cycles : 0.0f;
}

void ParticleRenderer::RebuildUVFrames()
{
    if (m_XTile < 1)
        m_XTile = 1;
    if (m_YTile < 1)
        m_YTile = 1;
    // The product needs 64 bits: 65536 x 65536 is 2^32 and would not fit in int32_t.
    const int64_t count = int64_t(m_XTile) * int64_t(m_YTile);
    if (count > kMaxLegacyParticleUVFrames)
    {
        ErrorString(FormatString("ParticleRenderer: %d x %d texture sheet tiles are more than %d frames; the frame table is kept.", m_XTile, m_YTile,
                                 int32_t(kMaxLegacyParticleUVFrames)).c_str());
        return;
    }
    m_UVFrames.clear();
    if (count == 1)
        return;
    const int32_t columns = m_XTile;
    const float w = 1.0f / float(m_XTile);
    const float h = 1.0f / float(m_YTile);
    m_UVFrames.resize_uninitialized(size_t(count));
    // Frames run left to right, starting with the row of highest y. In a 4 x 2 grid, frame 0 is at
    // (0, 0.5) and frame 5, column 1 of row 1, at (0.25, 0), each 0.25 x 0.5.
    for (int32_t i = 0; i < int32_t(count); ++i)
        m_UVFrames[size_t(i)] = Rectf(float(i % columns) * w, (1.0f - h) - float(i / columns) * h, w, h);
}

void ParticleRenderer::SetUVAnimationXTile(int32_t value)
{
    value = value > 0 ? value : 1;
    if (value == m_XTile)
        return;
    const int32_t old = m_XTile;
    m_XTile = value;
    if (int64_t(m_XTile) * int64_t(m_YTile) > kMaxLegacyParticleUVFrames)
    {
        // With too many tiles this call only logs the error and leaves the table alone. It has to
        // run before the old count returns, so that the message shows the refused numbers.
        RebuildUVFrames();
        m_XTile = old;
        return;
    }
    RebuildUVFrames();
}

void ParticleRenderer::SetUVAnimationYTile(int32_t value)
{
    value = value > 0 ? value : 1;
    if (value == m_YTile)
        return;
    const int32_t old = m_YTile;
    m_YTile = value;
    if (int64_t(m_XTile) * int64_t(m_YTile) > kMaxLegacyParticleUVFrames)
    {
        RebuildUVFrames();
        m_YTile = old;
        return;
    }
    RebuildUVFrames();
}

void ParticleRenderer::SetUVAnimationCycles(float value)
{
    value = value > 0.0f ? value : 0.0f;
    if (value != m_Cycles)
        m_Cycles = value;
}

void ParticleRenderer::SetUVFrames(const Rectf* frames, int32_t count)
{
    // Cleared before the arguments are checked, so null or a count of zero or less empties the
    // table.
    m_UVFrames.clear();
    if (frames == nullptr || count <= 0)
        return;
    m_UVFrames.resize_uninitialized(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        m_UVFrames[size_t(i)] = frames[i];
}

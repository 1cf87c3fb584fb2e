// The particle renderer's stored form: the renderer fields, the particle settings, the stream
// list as a byte vector, the four mesh references and the mask interaction; and the conversions
// of the older stored versions.
#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_TRANSFERS(ParticleSystemRenderer)

namespace
{
// The stored form's marker on the custom-streams flag.
constexpr TransferMetaFlags kCustomStreamsFlags = TransferMetaFlags(0x800000) | kAlignBytesFlag;
// Versions up to this one stored the stream list as a bit mask.
constexpr int kStreamMaskVersion = 2;
// Versions up to this one kept custom streams implied by a mask other than the default.
constexpr int kImpliedCustomStreamsVersion = 1;
// Versions up to this one kept the stretch pivot doubled and no alignment for meshes.
constexpr int kOldPivotVersion = 3;
constexpr int32_t kDefaultStreamMask = 27;

// The codes each bit of the old mask stood for, in list order.
struct MaskBitCodes
{
    uint8_t count;
    uint8_t codes[3];
};
constexpr MaskBitCodes kMaskBits[14] = {
    {1, {kVertexStreamPosition}},
    {1, {kVertexStreamNormal}},
    {1, {kVertexStreamTangent}},
    {1, {kVertexStreamColor}},
    {2, {kVertexStreamUV, kVertexStreamUV2}},
    {3, {kVertexStreamUV2, kVertexStreamSheetBlend, kVertexStreamSheetFrame}},
    {2, {kVertexStreamCenter, kVertexStreamCornerIndex}},
    {2, {kVertexStreamSizeXYZ, kVertexStreamSizeX}},
    {2, {kVertexStreamRotation3D, kVertexStreamRotation}},
    {2, {kVertexStreamVelocity, kVertexStreamCustomData1X}},
    {2, {kVertexStreamNormalizedAge, kVertexStreamInverseStartLifetime}},
    {1, {kVertexStreamCustomData1XYZW}},
    {1, {kVertexStreamCustomData2XYZW}},
    {2, {kVertexStreamSeedRandomXYZ, kVertexStreamAgeRandomX}},
};
static_assert(kVertexStreamSeedRandomXYZ == 25, "the old mask's random bit names codes 25 and 27");

void StreamsFromMask(int32_t mask, ParticleVertexStreamList& list)
{
    uint8_t codes[kVertexStreamListBytes];
    int n = 0;
    for (int bit = 0; bit < 14; ++bit)
        if (mask & (1 << bit))
            for (int k = 0; k < kMaskBits[bit].count; ++k)
                codes[n++] = kMaskBits[bit].codes[k];
    SetVertexStreamList(list, codes, n);
}
} // namespace

template<class TransferFunction>
void ParticleSystemRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kStoredVersion);
    const uint16_t renderModeBefore = m_RenderMode;
    TRANSFER(m_RenderMode);
    TRANSFER(m_SortMode);
    TRANSFER(m_MinParticleSize);
    TRANSFER(m_MaxParticleSize);
    TRANSFER(m_CameraVelocityScale);
    TRANSFER(m_VelocityScale);
    TRANSFER(m_LengthScale);
    TRANSFER(m_SortingFudge);
    TRANSFER(m_NormalDirection);
    TRANSFER(m_RenderAlignment);
    TRANSFER(m_Pivot);
    transfer.Transfer(m_UseCustomVertexStreams, "m_UseCustomVertexStreams", kCustomStreamsFlags);
    TransferVertexStreams(transfer);
    transfer.Transfer(m_Meshes[0], "m_Mesh");
    transfer.Transfer(m_Meshes[1], "m_Mesh1");
    transfer.Transfer(m_Meshes[2], "m_Mesh2");
    transfer.Transfer(m_Meshes[3], "m_Mesh3");
    TRANSFER(m_MaskInteraction);
    if constexpr (TransferFunction::kIsReading)
    {
        ConvertOldVersions(transfer);
        m_RenderMode = SanitizeParticleRenderMode(m_RenderMode);
        m_SortMode = SanitizeParticleSortMode(m_SortMode);
        m_MaskInteraction = SanitizeSpriteMaskInteraction(m_MaskInteraction);
    }
    if (m_RenderMode != renderModeBefore)
        m_LastUseCustomVertexStreams = !m_UseCustomVertexStreams;
}

template<class TransferFunction>
void ParticleSystemRenderer::TransferVertexStreams(TransferFunction& transfer)
{
    // A field missing from an older file leaves the list as it was.
    dynamic_array<uint8_t> codes(kMemTempAlloc);
    const int count = GetVertexStreamCount(m_VertexStreams);
    codes.assign(m_VertexStreams.codes, m_VertexStreams.codes + count);
    transfer.Transfer(codes, "m_VertexStreams", kAlignBytesFlag);
    if constexpr (TransferFunction::kIsReading)
    {
        if (codes.size() > size_t(kMaxParticleVertexStreams))
            ErrorStringObjectFormat(GetInstanceID(), "ParticleSystemRenderer: %zu stored vertex streams, only the first %d are kept.", codes.size(),
                                    kMaxParticleVertexStreams);
        SetVertexStreamList(m_VertexStreams, codes.data(), codes.size() > size_t(kMaxParticleVertexStreams) ? kMaxParticleVertexStreams : int(codes.size()));
    }
}

template<class TransferFunction>
void ParticleSystemRenderer::ConvertOldVersions(TransferFunction& transfer)
{
    if (!transfer.IsVersionSmallerOrEqual(kOldPivotVersion))
        return;
    if (m_RenderMode == kParticleRenderModeMesh)
        m_RenderAlignment = kParticleRenderAlignmentLocal;
    if (m_RenderMode == kParticleRenderModeStretch)
        m_Pivot = m_Pivot * 0.5f;
    if (!transfer.IsVersionSmallerOrEqual(kStreamMaskVersion))
        return;
    int32_t mask = kDefaultStreamMask;
    transfer.Transfer(mask, "m_VertexStreamMask");
    StreamsFromMask(mask, m_VertexStreams);
    if (transfer.IsVersionSmallerOrEqual(kImpliedCustomStreamsVersion) && mask != kDefaultStreamMask)
        m_UseCustomVertexStreams = true;
}

#pragma once
// A scene's global-illumination options, embedded in its lightmap settings.
#include <cstdint>
#include "Runtime/Core/Utilities/SerializeDeclarations.h"
#include "Runtime/Transfer/TransferFlags.h"

struct GISettings
{
    float m_BounceScale = 1.0f;
    float m_IndirectOutputScale = 1.0f;
    float m_AlbedoBoost = 1.0f;
    float m_TemporalCoherenceThreshold = 1.0f;
    // 0: the environment is lit by realtime GI; 1: by baked GI.
    uint32_t m_EnvironmentLightingMode = 0;
    bool m_EnableBakedLightmaps = true;
    bool m_EnableRealtimeLightmaps = true;

    void InitializeDefaults() { *this = GISettings(); }
    // Realtime GI lights the environment when asked to, or when it is the only GI in use.
    bool UsesRealtimeEnvironmentLighting() const
    {
        return m_EnableRealtimeLightmaps && (m_EnvironmentLightingMode == 0 || !m_EnableBakedLightmaps);
    }

    DECLARE_SERIALIZE_NO_PPTR(GISettings)
};

template<class TransferFunction>
void GISettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(m_BounceScale);
    TRANSFER(m_IndirectOutputScale);
    TRANSFER(m_AlbedoBoost);
    TRANSFER(m_TemporalCoherenceThreshold);
    // Baked environment lighting means nothing without baked lightmaps: such data is stored as
    // realtime, while memory keeps what was asked for.
    uint32_t mode = m_EnvironmentLightingMode;
    if constexpr (TransferFunction::kIsWriting)
        if (!m_EnableBakedLightmaps && mode == 1)
            mode = 0;
    transfer.Transfer(mode, "m_EnvironmentLightingMode");
    if constexpr (TransferFunction::kIsReading)
        m_EnvironmentLightingMode = mode;
    TRANSFER(m_EnableBakedLightmaps);
    TRANSFER_WITH_FLAGS(m_EnableRealtimeLightmaps, kAlignBytesFlag);
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        bool dynamicEnvironment = true;
        transfer.Transfer(dynamicEnvironment, "m_DynamicEnv");
        m_EnvironmentLightingMode = dynamicEnvironment ? 0u : 1u;
    }
}

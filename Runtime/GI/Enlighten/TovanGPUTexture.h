#pragma once
// The output texture and texture updater the kit writes a system's solved output through. Their
// texels are the system's rectangle inside an atlas texture's CPU pixel copy, which the runtime
// manager later uploads; ending an update does nothing here (the system's output commit flags
// the atlas textures instead). Both are allocated through the kit allocator; once given to the
// kit, the kit owns and releases them. Their fields are fixed at creation, so the kit's threads
// may call them without a lock.
#include <cstdint>
#include "External/GIKit/EnlightenOutput.h"

class TovanGPUTextureUpdater final : public Enlighten::IGpuTextureUpdater
{
public:
    TovanGPUTextureUpdater(int32_t format, int32_t rowPitch, void* texelData, int32_t width, int32_t height, int32_t colourSpace, int32_t outputIndex)
        : m_Format(format), m_RowPitch(rowPitch), m_Width(width), m_Height(height), m_TexelData(texelData), m_ColourSpace(colourSpace), m_OutputIndex(outputIndex) {}
    void Release() override;
    ~TovanGPUTextureUpdater() override = default;
    // The same pointer whatever level is asked for.
    void* GetTexelData(int32_t) override { return m_TexelData; }
    int32_t GetRowPitch() const override { return m_RowPitch; }
    int32_t GetSlicePitch() const override { return 0; }
    int32_t GetDepth() const override { return 1; }
    void EndUpdate() override {}
    void OnDeviceLost() override {}
    void BeginUpdate() override {}
    void OnDeviceRestored() override {}
    bool IsFormatCompatible(int32_t format) const override { return format == m_Format; }

    int32_t GetFormat() const { return m_Format; }
    int32_t GetOutputIndex() const { return m_OutputIndex; }

private:
    int32_t m_Format;
    int32_t m_RowPitch;
    [[maybe_unused]] int32_t m_Width;
    [[maybe_unused]] int32_t m_Height;
    void* m_TexelData;  // not owned: the atlas texture owns the pixels
    [[maybe_unused]] int32_t m_ColourSpace;
    int32_t m_OutputIndex;
};

class TovanGPUTexture final : public Enlighten::IGpuTexture
{
public:
    explicit TovanGPUTexture(TovanGPUTextureUpdater* updater) : m_Updater(updater) {}
    // Releases the updater through its own release, then frees this object.
    void Release() override;
    ~TovanGPUTexture() override = default;
    Enlighten::IGpuTextureUpdater* GetUpdater() override { return m_Updater; }

private:
    TovanGPUTextureUpdater* m_Updater;  // owned
};

// Null when the allocation fails.
TovanGPUTextureUpdater* CreateTovanGPUTextureUpdater(int32_t format, int32_t rowPitch, void* texelData, int32_t width, int32_t height,
                                                     int32_t colourSpace, int32_t outputIndex);
// Null when the updater is null (nothing is allocated then) or the allocation fails.
TovanGPUTexture* CreateTovanGPUTexture(TovanGPUTextureUpdater* updater);

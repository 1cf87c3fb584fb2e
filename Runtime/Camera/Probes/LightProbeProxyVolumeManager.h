#pragma once
// The proxy volume manager: every active LightProbeProxyVolume in registration order. Once per
// frame, before culling, it updates each volume's bounds and resolution, refills the probe
// texture of every volume that needs it (sampling the scene's light probes at the grid points in
// jobs of 64 probes, waited for here) and writes one render-data record per volume; render nodes
// find their record by the volume's index for this frame.
//
// Main thread only, apart from the fill jobs: they read their own copy of the probe context and
// write disjoint texels of a texture that the previous rebuild did not fill.
#include <cstdint>
#include "Runtime/Camera/PerObjectShaderState.h"
#include "Runtime/Core/Containers/DynamicArray.h"

class BaseRenderer;
class LightProbeProxyVolume;
class Texture3D;

// True on the device types that sample proxy volumes, with 3D textures and a four-float format.
bool IsProxyVolumeSupported();
struct LightProbeContext;

// Fills the texture (the volume's 4X x Y x Z probe texture) by sampling the probe context at every
// grid point, in jobs of 64 probes when there is a job system; returns once every job is done.
void FillProxyVolumeTexture(const LightProbeContext& probes, const LightProbeProxyVolume& volume, Texture3D& texture);

// A fresh probe texture of 4X x Y x Z four-float texels for the volume's resolution; null, with the
// texture module's error, when that texture cannot be made.
Texture3D* CreateProbeTexture(const LightProbeProxyVolume& volume, const char* name);

class LightProbeProxyVolumeManager
{
public:
    static void Create();
    static void Destroy();

    void AddVolume(LightProbeProxyVolume& volume);
    // Swap-removes the volume.
    void RemoveVolume(LightProbeProxyVolume& volume);
    // Dirties every volume in automatic refresh.
    void OnLightProbesUpdated();
    void Update();

    // -1, or the index of the renderer's volume this frame (its own game object's, else its
    // override's). Job-safe: uses objects in memory only.
    int16_t GetRenderDataIndex(const BaseRenderer& renderer) const;
    // The record at the index; -1 or an index outside this frame's records gives the default one.
    void GetRenderData(int16_t index, ProbeVolumeData& out) const;
    bool HasRenderData() const { return m_Usable && !m_RenderData.empty(); }
    const dynamic_array<ProbeVolumeData>& GetRenderDataArray() const { return m_RenderData; }
    const dynamic_array<LightProbeProxyVolume*>& GetVolumes() const { return m_Volumes; }
    bool IsUsable() const { return m_Usable; }

private:
    LightProbeProxyVolumeManager();

    // Both slots hold textures of the volume's size; false when one could not be made.
    bool EnsureProbeTextures(LightProbeProxyVolume& volume);
    void FillRenderData(const LightProbeProxyVolume& volume, ProbeVolumeData& out) const;

    dynamic_array<LightProbeProxyVolume*> m_Volumes;
    dynamic_array<ProbeVolumeData> m_RenderData;
    bool m_Usable = false;
};

LightProbeProxyVolumeManager* GetLightProbeProxyVolumeManagerPtr();

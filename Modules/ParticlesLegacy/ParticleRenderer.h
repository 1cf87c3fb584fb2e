#pragma once
// The legacy renderer (type 5) of the emitter on its game object: render mode, stretch scales,
// the on-screen size limit and the texture-sheet frame table that its quads read.
// Main thread only.
#include "Modules/ParticlesLegacy/LegacyParticleTypes.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Graphics/Renderer.h"

// The largest frame table a renderer keeps; larger tile grids are refused.
constexpr int64_t kMaxLegacyParticleUVFrames = 65536;

class ParticleRenderer final : public Renderer
{
    DECLARE_OBJECT_CLASS(ParticleRenderer, Renderer)
public:
    ParticleRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ParticleRenderer() override;

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;

    static ParticleRenderer* FromBase(BaseRenderer* base);

    // Rebuilds the frame table from the tile counts; a grid of more than 65536 frames is refused
    // with an error and the old table kept.
    void RebuildUVFrames();
    void SetUVAnimationXTile(int32_t value);
    void SetUVAnimationYTile(int32_t value);
    void SetUVAnimationCycles(float value);
    void SetUVFrames(const Rectf* frames, int32_t count);
    const dynamic_array<Rectf>& GetUVFrames() const { return m_UVFrames; }

    int32_t GetRenderMode() const { return m_StretchParticles; }
    void SetRenderMode(int32_t v) { m_StretchParticles = v; }
    float GetLengthScale() const { return m_LengthScale; }
    void SetLengthScale(float v) { m_LengthScale = v; }
    float GetVelocityScale() const { return m_VelocityScale; }
    void SetVelocityScale(float v) { m_VelocityScale = v; }
    float GetCameraVelocityScale() const { return m_CameraVelocityScale; }
    void SetCameraVelocityScale(float v) { m_CameraVelocityScale = v; }
    float GetMaxParticleSize() const { return m_MaxParticleSize; }
    void SetMaxParticleSize(float v) { m_MaxParticleSize = v; }
    int32_t GetXTile() const { return m_XTile; }
    int32_t GetYTile() const { return m_YTile; }
    float GetCycles() const { return m_Cycles; }

private:
    int32_t m_StretchParticles = 0;
    float m_LengthScale = 2.0f;
    float m_VelocityScale = 0.0f;
    float m_MaxParticleSize = 0.25f;
    int32_t m_XTile = 1;
    int32_t m_YTile = 1;
    float m_Cycles = 1.0f;
    float m_CameraVelocityScale = 0.0f;
    dynamic_array<Rectf> m_UVFrames;
};

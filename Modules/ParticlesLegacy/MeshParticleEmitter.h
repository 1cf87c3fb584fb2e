#pragma once
// The legacy emitter that gives birth on the vertices or triangle surfaces of a mesh, optionally
// pushing particles out along the mesh normals. It follows the mesh of a MeshFilter on its game
// object whenever that filter announces a change.
#include "Modules/ParticlesLegacy/ParticleEmitter.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Objects/PPtr.h"

class MeshParticleEmitter final : public ParticleEmitter
{
    DECLARE_OBJECT_CLASS(MeshParticleEmitter, ParticleEmitter)
public:
    MeshParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MeshParticleEmitter() override;
    void Reset() override;

    void SetupParticles(ParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation, int32_t firstIndex) override;

    void SetMesh(Mesh* mesh) { m_Mesh = mesh; }
    PPtr<Mesh> GetMeshPPtr() const { return m_Mesh; }
    void SetInterpolateTriangles(bool v) { m_InterpolateTriangles = v; }
    void SetSystematic(bool v) { m_Systematic = v; }
    void SetMinNormalVelocity(float v) { m_MinNormalVelocity = FiniteOrZero(v); }
    void SetMaxNormalVelocity(float v) { m_MaxNormalVelocity = FiniteOrZero(v); }
    int32_t GetVertexIndex() const { return m_VertexIndex; }
    void OnMeshFilterChanged();

    static void InitializeClass();
    static void CleanupClass();

    // Three floats per vertex at base + index × stride.
    struct Float3Source
    {
        const uint8_t* base = nullptr;
        uint32_t stride = 0;
        Vector3f Get(uint32_t index) const;
    };

private:
    struct Frame;
    void SetupParticleFromPoint(LegacyParticle& particle, const Frame& frame, const Vector3f& point, const Vector3f& normal);
    void SetupParticleFromVertex(LegacyParticle& particle, const Frame& frame, uint32_t vertex);
    void SetupParticleFromCorners(LegacyParticle& particle, const Frame& frame, uint32_t c0, uint32_t c1, uint32_t c2, float u, float v);
    void SetupParticleFromTriangle(LegacyParticle& particle, const Frame& frame, const uint16_t* indices, uint32_t triangleCount);
    void SetupParticleFromStrip(LegacyParticle& particle, const Frame& frame, const uint16_t* indices, uint32_t indexCount);

    bool m_InterpolateTriangles = false;
    bool m_Systematic = false;
    float m_MinNormalVelocity = 0.0f;
    float m_MaxNormalVelocity = 0.0f;
    int32_t m_VertexIndex = 0;
    PPtr<Mesh> m_Mesh;
};

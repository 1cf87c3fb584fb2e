/*
 * Gives new particles a position and velocity taken from a mesh. SetupParticles gathers what all
 * births of one call share in a Frame, checks the mesh once, then picks for each new particle the
 * next vertex, a random vertex or a random point on a triangle. These routes meet in
 * SetupParticleFromPoint, which takes the mesh-space point and normal into the emitter's space.
 * Random numbers come from the shared mesh generator, so adding, dropping or reordering a draw
 * changes the particles that follow. The systematic cursor m_VertexIndex lives on between calls,
 * so the next batch continues where the last one ended.
 */
#include "Modules/ParticlesLegacy/MeshParticleEmitter.h"

#include <cstring>
#include "Modules/ParticlesLegacy/EllipsoidParticleEmitter.h"
#include "Modules/ParticlesLegacy/LegacyParticleClasses.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Transfer/Transfer.h"

// Built once per SetupParticles call and passed as const to the helpers, though drawing through
// common.rand still advances the shared generator.
struct MeshParticleEmitter::Frame
{
    LegacyBirthCommon common;
    Vector3f velocity;
    Matrix3x3f rotation;
    Matrix3x3f scale;
    Matrix3x3f normalMatrix;
    Float3Source positions;
    Float3Source normals;  // base null: no normals
};

namespace
{
void OnMeshFilterChangedMessage(Object* receiver, int32_t, MessageData&)
{
    static_cast<MeshParticleEmitter*>(receiver)->OnMeshFilterChanged();
}

// A zero vector stays zero instead of being divided by its length, so a missing normal adds no
// speed.
Vector3f NormalOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length != 0.0f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

// A float channel of at least three components whose every vertex lies inside the data block.
bool FindFloat3Channel(const VertexData& data, int channel, MeshParticleEmitter::Float3Source& out)
{
    if (!data.HasChannel(channel) || data.GetData() == nullptr)
        return false;
    const ChannelInfo& info = data.GetChannel(channel);
    if (info.format != kChannelFormatFloat || info.dimension < 3 || info.stream >= kMaxVertexStreams)
        return false;
    const StreamInfo& stream = data.GetStream(info.stream);
    // Summed in 64 bits so that large offsets cannot wrap round and slip past the size test.
    const uint64_t offset = uint64_t(stream.offset) + info.offset;
    const uint64_t count = data.GetVertexCount();
    // The last vertex needs only its three floats, not a whole stride: 100 vertices of stride 32
    // at offset 0 need 99 * 32 + 12 = 3180 bytes.
    if (count == 0 || offset + (count - 1) * stream.stride + 3 * sizeof(float) > data.GetDataSize())
        return false;
    out.base = data.GetData() + offset;
    out.stride = stream.stride;
    return true;
}

// k is the position of the triangle's last corner, so it must be at least 2. Strips repeat indices
// to join separate pieces: in 0 1 2 2 3 the triangle at k = 3 is 1 2 2 and has no area.
bool IsDegenerate(const uint16_t* indices, uint32_t k)
{
    const uint16_t a = indices[k - 2], b = indices[k - 1], c = indices[k];
    return a == b || b == c || a == c;
}
} // namespace

Vector3f MeshParticleEmitter::Float3Source::Get(uint32_t index) const
{
    float v[3];
    // Copied bytewise because the offset and stride do not promise float alignment.
    std::memcpy(v, base + size_t(index) * stride, sizeof(v));
    return Vector3f(v[0], v[1], v[2]);
}

MeshParticleEmitter::MeshParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
MeshParticleEmitter::~MeshParticleEmitter() = default;

void MeshParticleEmitter::Reset()
{
    Super::Reset();
    m_InterpolateTriangles = false;
    m_Systematic = false;
    m_MinNormalVelocity = 0.0f;
    m_MaxNormalVelocity = 0.0f;
}

template<class TransferFunction>
void MeshParticleEmitter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_InterpolateTriangles);
    TRANSFER(m_Systematic);
    // The same function reads and writes, so the order of the fields and this padding after the
    // two bools are the stored layout.
    transfer.Align();
    TRANSFER(m_MinNormalVelocity);
    TRANSFER(m_MaxNormalVelocity);
    TRANSFER(m_Mesh);
    // Stored values bypass the setters, so the same filter against NaN and infinity is applied
    // after reading.
    if constexpr (TransferFunction::kIsReading)
    {
        m_MinNormalVelocity = FiniteOrZero(m_MinNormalVelocity);
        m_MaxNormalVelocity = FiniteOrZero(m_MaxNormalVelocity);
    }
}
IMPLEMENT_TRANSFERS(MeshParticleEmitter)

void MeshParticleEmitter::InitializeClass()
{
    RegisterLegacyReseed(&ReseedMeshRandom);
    // The callback casts its receiver without a check, which holds because it is registered for
    // this class's type.
    GetMessageHandler().RegisterMessageCallback(GetTypeStatic(), kOnMeshFilterChanged, &OnMeshFilterChangedMessage, nullptr);
}

void MeshParticleEmitter::CleanupClass()
{
    UnregisterLegacyReseed(&ReseedMeshRandom);
}

void MeshParticleEmitter::OnMeshFilterChanged()
{
    GameObject* go = GetGameObjectPtr();
    MeshFilter* filter = go != nullptr ? go->QueryComponent<MeshFilter>() : nullptr;
    // Takes over the filter's mesh reference even if it is empty; with no filter on the object the
    // current mesh is kept.
    if (filter != nullptr && filter->GetMeshPPtr() != m_Mesh)
        m_Mesh = filter->GetMeshPPtr();
}

// The last stage of each birth. The caller must already have called frame.common.Energy for this
// particle.
void MeshParticleEmitter::SetupParticleFromPoint(LegacyParticle& particle, const Frame& frame, const Vector3f& point, const Vector3f& normal)
{
    // S1 is done by the caller: the point and normal are in mesh space.
    const Vector3f p = RotateVector(frame.scale, point);
    const Vector3f n = NormalOrZero(RotateVector(frame.normalMatrix, normal));
    frame.common.Interpolate(particle, frame.velocity);
    // Adds to the position already in the particle, so Interpolate has to run first. The point was
    // scaled above and is rotated here, in that order.
    particle.position += RotateVector(frame.rotation, p);
    const float r = frame.common.rand.GetFloat();
    // A draw of 0 gives the maximum and 1 the minimum: with limits 1 and 3, r = 0.25 gives 0.25 +
    // 2.25 = 2.5.
    const float speed = m_MinNormalVelocity * r + m_MaxNormalVelocity * (1.0f - r);
    // Overwrites the velocity, so the random part must be added afterwards.
    particle.velocity = frame.velocity + n * speed;
    frame.common.AddRandomVelocity(particle, frame.rotation);
    frame.common.Finish(particle);
}

// Also serves an unusable mesh: with both sources empty the point and normal are zero, and the
// particle is born at the emitter itself.
void MeshParticleEmitter::SetupParticleFromVertex(LegacyParticle& particle, const Frame& frame, uint32_t vertex)
{
    frame.common.Energy(particle);
    const Vector3f point = frame.positions.base != nullptr ? frame.positions.Get(vertex) : Vector3f(0.0f, 0.0f, 0.0f);
    const Vector3f normal = frame.normals.base != nullptr ? frame.normals.Get(vertex) : Vector3f(0.0f, 0.0f, 0.0f);
    SetupParticleFromPoint(particle, frame, point, normal);
}

void MeshParticleEmitter::SetupParticleFromCorners(LegacyParticle& particle, const Frame& frame, uint32_t c0, uint32_t c1, uint32_t c2, float u, float v)
{
    // Two independent draws cover a square; folding the far half back keeps the points evenly
    // spread over the triangle. u = 0.8 and v = 0.6 become 0.2 and 0.4, leaving w = 0.4.
    if (u + v > 1.0f)
    {
        u = 1.0f - u;
        v = 1.0f - v;
    }
    const float w = 1.0f - u - v;
    const Vector3f point = frame.positions.Get(c0) * u + frame.positions.Get(c1) * v + frame.positions.Get(c2) * w;
    Vector3f normal(0.0f, 0.0f, 0.0f);
    if (frame.normals.base != nullptr)
        normal = frame.normals.Get(c0) * u + frame.normals.Get(c1) * v + frame.normals.Get(c2) * w;
    SetupParticleFromPoint(particle, frame, point, normal);
}

// The indices and triangle count must have been checked by SetupParticles, as nothing is tested
// again here. Triangle 2 uses entries 6, 7 and 8.
void MeshParticleEmitter::SetupParticleFromTriangle(LegacyParticle& particle, const Frame& frame, const uint16_t* indices, uint32_t triangleCount)
{
    LegacyRand& rand = frame.common.rand;
    frame.common.Energy(particle);
    const uint32_t j = triangleCount > 0 ? rand.GetIndexBelow(triangleCount) : 0;
    // Drawn in separate statements because the evaluation order of function arguments is not
    // fixed, and swapped draws would give other particles.
    const float u = rand.GetFloat();
    const float v = rand.GetFloat();
    SetupParticleFromCorners(particle, frame, indices[3 * j], indices[3 * j + 1], indices[3 * j + 2], u, v);
}

void MeshParticleEmitter::SetupParticleFromStrip(LegacyParticle& particle, const Frame& frame, const uint16_t* indices, uint32_t indexCount)
{
    // The caller made sure the strip has at least one triangle with three different corners.
    LegacyRand& rand = frame.common.rand;
    frame.common.Energy(particle);
    // Yields 2 to indexCount - 1, the last corner of each strip triangle: 6 indices give k from 2
    // to 5. With fewer than 3 indices the subtraction would wrap or the modulo would be by zero.
    uint32_t k = rand.GetIndexBelow(indexCount - 2) + 2;
    if (IsDegenerate(indices, k))
    {
        // One fresh draw is tried before walking on, so hitting a degenerate triangle uses up
        // extra random numbers.
        k = rand.GetIndexBelow(indexCount - 2) + 2;
        // Past the end the walk restarts at a new random point; after a full pass it restarts at
        // the strip's start instead, from where it must meet the good triangle.
        uint32_t steps = 0;
        while (IsDegenerate(indices, k))
        {
            ++k;
            ++steps;
            if (k >= indexCount)
                k = steps < indexCount ? rand.GetIndexBelow(indexCount - 2) + 2 : 2;
        }
    }
    const float u = rand.GetFloat();
    const float v = rand.GetFloat();
    SetupParticleFromCorners(particle, frame, indices[k - 2], indices[k - 1], indices[k], u, v);
}

// Sets up the particles from firstIndex to the end; earlier ones are alive already and stay
// untouched.
void MeshParticleEmitter::SetupParticles(ParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation, int32_t firstIndex)
{
    Mesh* mesh = m_Mesh;
    Frame frame{LegacyBirthCommon{*this, GetMeshRand(), m_EmitterPos, m_PrevEmitterPos, GetTimeManager().GetDeltaTime()}, velocity, rotation, {}, {}, {}, {}};
    frame.scale.SetIdentity();
    GameObject* go = GetGameObjectPtr();
    if (Transform* transform = go != nullptr ? go->QueryTransform() : nullptr)
        transform->GetWorldScale3x3(frame.scale);
    // The inverse transpose keeps normals perpendicular to a surface under uneven scale: scale
    // (2,1,1) turns normal (1,1,0) into (0.5,1,0) before normalising. If an axis has zero scale
    // there is no inverse, and the zero matrix then switches the normal speed off.
    frame.normalMatrix = rotation;
    frame.normalMatrix *= frame.scale;
    if (!frame.normalMatrix.InvertTranspose())
        frame.normalMatrix.SetZero();

    // The order matters: the submesh and vertex data are touched only once the mesh is known to
    // exist.
    bool usable = mesh != nullptr && mesh->GetSubMeshCount() >= 1 && mesh->GetSubMesh(0).indexCount != 0 &&
                  FindFloat3Channel(mesh->GetVertexData(), 0, frame.positions);
    uint32_t vertexCount = 0;
    const uint16_t* indices = nullptr;
    uint32_t indexCount = 0;
    int32_t topology = kMeshTopologyTriangles;
    if (usable)
    {
        vertexCount = mesh->GetVertexCount();
        if (!FindFloat3Channel(mesh->GetVertexData(), 1, frame.normals))
            frame.normals = Float3Source{};
        // Systematic mode wins over triangle interpolation, so the index check is skipped when
        // both are set.
        if (m_InterpolateTriangles && !m_Systematic)
        {
            // Triangles are read by index: checked once here so that no corner reads past the
            // vertices or the indices, and a strip without a real triangle cannot stall the search.
            topology = mesh->GetSubMesh(0).topology;
            indices = mesh->GetSubMeshIndexData(0);
            indexCount = mesh->GetSubMesh(0).indexCount;
            if (topology == kMeshTopologyTriangles || topology == kMeshTopologyTriangleStrip)
            {
                bool valid = indices != nullptr && indexCount >= 3;
                for (uint32_t i = 0; valid && i < indexCount; ++i)
                    valid = indices[i] < vertexCount;
                if (valid && topology == kMeshTopologyTriangleStrip)
                {
                    bool anyTriangle = false;
                    for (uint32_t k = 2; k < indexCount && !anyTriangle; ++k)
                        anyTriangle = !IsDegenerate(indices, k);
                    // The strip search ends only at a triangle with three different corners, so at
                    // least one must exist.
                    valid = anyTriangle;
                }
                usable = valid;
            }
        }
    }
    // Positions may have been found even though the indices failed the check; clearing both
    // sources makes the fallback use zeros instead of vertex 0.
    if (!usable)
        frame.positions = frame.normals = Float3Source{};

    for (size_t i = size_t(firstIndex); i < particles.size(); ++i)
    {
        LegacyParticle& particle = particles[i];
        if (!usable)
            SetupParticleFromVertex(particle, frame, 0);
        else if (m_Systematic)
        {
            if (vertexCount == 0)
                continue;
            // The cursor may stem from a larger mesh: at 40 with only 24 vertices it starts again
            // at 0.
            if (m_VertexIndex < 0 || uint32_t(m_VertexIndex) >= vertexCount)
                m_VertexIndex = 0;
            SetupParticleFromVertex(particle, frame, uint32_t(m_VertexIndex));
            m_VertexIndex = uint32_t(m_VertexIndex) + 1 >= vertexCount ? 0 : m_VertexIndex + 1;
        }
        else if (m_InterpolateTriangles)
        {
            if (topology == kMeshTopologyTriangles)
                SetupParticleFromTriangle(particle, frame, indices, indexCount / 3);
            else if (topology == kMeshTopologyTriangleStrip)
                SetupParticleFromStrip(particle, frame, indices, indexCount);
            else
                continue;
        }
        else
        {
            if (vertexCount == 0)
                continue;
            // The vertex is drawn before Energy runs, while the triangle routes call Energy first;
            // keep each order, since it decides which random number goes where.
            const uint32_t vertex = frame.common.rand.GetIndexBelow(vertexCount);
            SetupParticleFromVertex(particle, frame, vertex);
        }
        // Grows the emitter's box by the birth position; the renderer's bounds start from this
        // box.
        m_Info.aabb.Encapsulate(particle.position);
    }
}

/*
 * Merges the vertices, skin and triangles of several meshes into one target with 16-bit indices. A
 * layout pass sums vertex counts and unites channels, the target is resized to match, and a fill
 * pass writes channel after channel with the instances placed one behind the other. Layout, fill
 * and skin skip instances by the same IsUsable test, so their running offsets agree. CombineMeshes
 * filters its input and then does vertices and triangles in one call; static batching decodes byte
 * records and runs the two halves separately, vertices first, because that half clears the target.
 */
#include "Runtime/Graphics/Mesh/MeshCombine.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Objects/PPtr.h"

namespace
{
// Sets 0 to 3 are reached as kShaderChannelTexCoord0 + k, so their channel numbers must stay
// consecutive.
const int kTexCoordSets = 4;

bool IsIdentityScaleOffset(const Vector4f& s)
{
    // NaN components compare unequal, so they count as a real scale-offset.
    return s.x == 1.0f && s.y == 1.0f && s.z == 0.0f && s.w == 0.0f;
}

// Decides which instances contribute vertices. Layout, fill and skin each ask it again instead of
// sharing a list, so its answer must not change between those passes, or later instances would
// land at the wrong offset.
bool IsUsable(const CombineInstance& instance)
{
    const Mesh* mesh = instance.mesh;
    if (mesh == nullptr || mesh->GetVertexData().GetData() == nullptr)
        return false;
    // The sign is tested before the cast to unsigned. A mesh without sub-meshes fails here for any
    // index, including the default 0 that vertex records carry.
    if (instance.subMeshIndex < 0 || uint32_t(instance.subMeshIndex) >= mesh->GetSubMeshCount())
        return false;
    // The fill loops run over mesh's vertex count whichever of the two meshes supplies the
    // channel, so a shorter additional stream would be read past its end.
    return instance.additionalVertexStreams == nullptr || instance.additionalVertexStreams->GetVertexCount() == mesh->GetVertexCount();
}

// The mesh that supplies a channel: the additional streams when they have it.
const Mesh& SourceOf(const CombineInstance& instance, int channel)
{
    const Mesh* extra = instance.additionalVertexStreams;
    // The choice is made per channel, so one instance can take positions from its mesh and colours
    // from the additional streams.
    if (extra != nullptr && extra->GetVertexData().HasChannel(channel))
        return *extra;
    // This mesh may lack the channel as well; callers that can meet that case test HasChannel on
    // the result.
    return *instance.mesh;
}

bool HasBindPosedSkin(const Mesh& mesh)
{
    // Weights index into bind poses, so weights without poses do not make the combined mesh
    // skinned.
    return !mesh.GetSkin().empty() && !mesh.GetSharedMeshData().m_BindPose.empty();
}

struct CombinedLayout
{
    // 64 bits wide so that the sum cannot wrap before it is compared with the limit: 65537 meshes
    // of 65536 vertices would come out as 65536 in 32 bits and be accepted.
    uint64_t vertexCount = 0;
    // Starts with positions, so the output has that channel even when no instance is usable and
    // FillPositions can run without a test.
    uint32_t channelMask = kChannelMaskVertex;
    ChannelFormats formats;
    bool needsSkin = false;
    // Counts the poses of usable instances whether or not they have weights, matching how FillSkin
    // advances its pose offset.
    uint32_t bindPoseCount = 0;
};

// Widens the layout to hold one more instance. Masks and dimensions only grow here, so the order
// of the instances does not affect the resulting format.
void AddInstanceToLayout(const CombineInstance& instance, CombinedLayout& layout)
{
    const Mesh& mesh = *instance.mesh;
    layout.vertexCount += mesh.GetVertexCount();
    uint32_t mask = mesh.GetAvailableChannels();
    if (instance.additionalVertexStreams != nullptr)
        mask |= instance.additionalVertexStreams->GetAvailableChannels();
    uint8_t dimensions[kTexCoordSets];
    for (int k = 0; k < kTexCoordSets; ++k)
        dimensions[k] = SourceOf(instance, kShaderChannelTexCoord0 + k).GetVertexData().GetChannel(kShaderChannelTexCoord0 + k).dimension;
    // Lightmap coordinates are made from the first set when the instance has none of its own.
    if (mask & (1u << kShaderChannelTexCoord0))
    {
        // Without a second set, a real lightmap scale-offset still needs somewhere to go, so the
        // channel is requested with the width of set 0 and FillTexCoords later derives it from
        // there. With an identity scale-offset this instance asks for no extra channel.
        if (!(mask & (1u << kShaderChannelTexCoord1)) && !IsIdentityScaleOffset(instance.lightmapScaleOffset))
        {
            mask |= 1u << kShaderChannelTexCoord1;
            dimensions[1] = dimensions[0];
        }
        if (!(mask & (1u << kShaderChannelTexCoord2)) && !IsIdentityScaleOffset(instance.realtimeLightmapScaleOffset))
        {
            mask |= 1u << kShaderChannelTexCoord2;
            dimensions[2] = dimensions[0];
        }
    }
    layout.channelMask |= mask;
    for (int k = 0; k < kTexCoordSets; ++k)
    {
        uint8_t& dimension = layout.formats[kShaderChannelTexCoord0 + k].dimension;
        // The widest source wins: sets of 2 and 4 components give 4, and FillTexCoords pads the
        // narrower one with zeros. The default format's dimension acts as the lower bound.
        if (dimensions[k] > dimension)
            dimension = dimensions[k];
    }
    layout.needsSkin = layout.needsSkin || HasBindPosedSkin(mesh);
    layout.bindPoseCount += uint32_t(mesh.GetSharedMeshData().m_BindPose.size());
}

CombinedLayout ComputeLayout(const CombineInstance* instances, size_t count)
{
    CombinedLayout layout;
    // Defaults go in before any instance is added, because AddInstanceToLayout compares against
    // the dimensions already stored.
    std::memcpy(layout.formats, GetDefaultChannelFormats(), sizeof(ChannelFormats));
    for (size_t i = 0; i < count; ++i)
    {
        if (IsUsable(instances[i]))
            AddInstanceToLayout(instances[i], layout);
    }
    // Makes each set at least as wide as the one below it, since FillTexCoords may fill a set from
    // a lower one. Dimensions 4, 2, 2, 2 become 4, 4, 4, 4; otherwise such a copy would lose
    // components.
    for (int k = 1; k < kTexCoordSets; ++k)
    {
        uint8_t& dimension = layout.formats[kShaderChannelTexCoord0 + k].dimension;
        dimension = std::max(dimension, layout.formats[kShaderChannelTexCoord0 + k - 1].dimension);
    }
    return layout;
}

// A channel of a source mesh as floats, or null when it is absent or not enough 32-bit floats.
const uint8_t* FloatChannel(const Mesh& mesh, int channel, uint32_t minDimension, uint32_t& stride, uint32_t& dimension)
{
    const VertexData& data = mesh.GetVertexData();
    const ChannelInfo& info = data.GetChannel(channel);
    stride = data.GetChannelStride(channel);
    dimension = info.dimension;
    if (info.dimension == 0 || info.format != kChannelFormatFloat || info.dimension < minDimension)
        return nullptr;
    return data.GetChannelPointer(channel);
}

// Destination of one channel in the combined vertex data. Stride is in bytes and spans whatever
// else shares the stream, so elements must be addressed through At rather than by stepping a float
// pointer.
struct OutputChannel
{
    uint8_t* first;
    uint32_t stride;

    // The colour channel goes through here too, although its 4 bytes are not a float; FillColors
    // passes the pointer straight to memset and memcpy.
    float* At(uint64_t vertex) const { return reinterpret_cast<float*>(first + vertex * stride); }
};

Vector3f Load3(const uint8_t* p)
{
    // Copied byte by byte rather than through a cast, so the source address needs no particular
    // alignment.
    Vector3f v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

void Store3(float* out, const Vector3f& v)
{
    // Writes xyz and nothing beyond, which leaves a tangent's w to be copied separately.
    std::memcpy(out, &v, sizeof(v));
}

// How normals and tangents follow an instance's matrix.
struct DirectionTransform
{
    Matrix3x3f forTangents;
    Matrix3x3f forNormals;
    bool renormalise = false;

    DirectionTransform(const Matrix4x4f& transform)
    {
        // Taking the 3x3 part drops the translation, which must not affect directions.
        forTangents = Matrix3x3f(transform);
        switch (ClassifyMatrixScale(transform, 1e-5f))
        {
        case kNoScaleTransform:
            break;
        case kUniformScaleTransform:
        {
            // Under uniform scale every row and column of the matrix has the same length, so three
            // neighbouring elements are enough to find it. A scale of 2 gives length 2, and
            // multiplying by 0.5 leaves a pure rotation that needs no per-vertex normalising.
            const float length = std::sqrt(forTangents[0] * forTangents[0] + forTangents[1] * forTangents[1] + forTangents[2] * forTangents[2]);
            forTangents *= 1.0f / length;
            break;
        }
        // No single factor undoes this scale, because the change in length depends on the
        // direction; Apply therefore normalises vertex by vertex.
        case kNonUniformScaleTransform:
            renormalise = true;
            break;
        }
        // For a rotation the inverse transpose equals the matrix, so normals differ from tangents
        // only under non-uniform scale. Scaling x by 2 turns a surface direction (1, -1, 0) into
        // (2, -1, 0); its normal (1, 1, 0) must become (0.5, 1, 0) to stay perpendicular, which
        // the inverse transpose gives and the plain matrix does not.
        forNormals = forTangents;
        if (renormalise)
            (void)forNormals.InvertTranspose();
    }

    Vector3f Apply(const Matrix3x3f& m, const Vector3f& v) const
    {
        const Vector3f r = m.MultiplyVector3(v);
        // The matrix already preserves length in this case, so the square root is saved.
        if (!renormalise)
            return r;
        const float length = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
        // A NaN length fails the test too and gives the zero vector.
        return length > 1e-5f ? Vector3f(r.x / length, r.y / length, r.z / length) : Vector3f(0, 0, 0);
    }
};

// Writes the combined vertex data one channel at a time. The output must already be resized to the
// layout computed from the same instances, because the writes are not checked against its size.
class VertexFiller
{
public:
    VertexFiller(const CombineInstance* instances, size_t count, VertexData& out, bool useMatrices)
        : m_Instances(instances), m_Count(count), m_Out(out), m_UseMatrices(useMatrices)
    {
    }

    void FillAll()
    {
        // The channels can be filled in any order: each one reads the source meshes and its own
        // output, not another output channel.
        FillPositions();
        if (m_Out.HasChannel(kShaderChannelNormal))
            FillDirections(kShaderChannelNormal, 3);
        if (m_Out.HasChannel(kShaderChannelTangent))
            FillDirections(kShaderChannelTangent, 4);
        for (int k = 0; k < kTexCoordSets; ++k)
        {
            if (m_Out.HasChannel(kShaderChannelTexCoord0 + k))
                FillTexCoords(k);
        }
        if (m_Out.HasChannel(kShaderChannelColor))
            FillColors();
    }

private:
    OutputChannel Output(int channel) { return {m_Out.GetChannelPointer(channel), m_Out.GetChannelStride(channel)}; }

    // Hands each usable instance its first output vertex. With vertex counts 4, 5 and 3 and the
    // second unusable, the offsets are 0 and 4. The offset advances here, so a callback that
    // returns early does not shift the instances after it.
    template<class PerInstance>
    void ForEachUsable(PerInstance perInstance)
    {
        uint64_t offset = 0;
        for (size_t i = 0; i < m_Count; ++i)
        {
            const CombineInstance& instance = m_Instances[i];
            if (!IsUsable(instance))
                continue;
            perInstance(instance, offset, instance.mesh->GetVertexCount());
            offset += instance.mesh->GetVertexCount();
        }
    }

    void FillPositions()
    {
        const OutputChannel out = Output(kShaderChannelVertex);
        ForEachUsable([&](const CombineInstance& instance, uint64_t offset, uint32_t vertexCount) {
            uint32_t stride, dimension;
            const uint8_t* source = FloatChannel(SourceOf(instance, kShaderChannelVertex), kShaderChannelVertex, 3, stride, dimension);
            if (source == nullptr)
                return;
            // The matrix path transforms from source to output in one strided call; without
            // matrices the three floats are copied as they are.
            if (m_UseMatrices)
            {
                instance.transform.TransformPointsStrided3x4(source, int(stride), out.At(offset), int(out.stride), int(vertexCount));
                return;
            }
            for (uint32_t v = 0; v < vertexCount; ++v)
                std::memcpy(out.At(offset + v), source + size_t(v) * stride, 3 * sizeof(float));
        });
    }

    // Normals (3 floats) or tangents (xyz by the matrix, w copied); defaults where absent.
    void FillDirections(int channel, uint32_t components)
    {
        const OutputChannel out = Output(channel);
        const bool tangents = channel == kShaderChannelTangent;
        // Gives the tangent (1, 0, 0, 1) or the normal (0, 1, 0). For normals the fourth value is
        // not copied, as components is 3. The fallback is written as it stands, without the
        // instance's matrix.
        const float fallback[4] = {tangents ? 1.0f : 0.0f, tangents ? 0.0f : 1.0f, 0.0f, 1.0f};
        ForEachUsable([&](const CombineInstance& instance, uint64_t offset, uint32_t vertexCount) {
            const Mesh& sourceMesh = SourceOf(instance, channel);
            if (!sourceMesh.GetVertexData().HasChannel(channel))
            {
                for (uint32_t v = 0; v < vertexCount; ++v)
                    std::memcpy(out.At(offset + v), fallback, components * sizeof(float));
                return;
            }
            uint32_t stride, dimension;
            const uint8_t* source = FloatChannel(sourceMesh, channel, components, stride, dimension);
            if (source == nullptr)
                return;
            if (!m_UseMatrices)
            {
                for (uint32_t v = 0; v < vertexCount; ++v)
                    std::memcpy(out.At(offset + v), source + size_t(v) * stride, components * sizeof(float));
                return;
            }
            // Built once per instance, since classifying and inverting the matrix does not depend
            // on the vertex.
            const DirectionTransform transform(instance.transform);
            const Matrix3x3f& matrix = tangents ? transform.forTangents : transform.forNormals;
            for (uint32_t v = 0; v < vertexCount; ++v)
            {
                const uint8_t* in = source + size_t(v) * stride;
                float* target = out.At(offset + v);
                Store3(target, transform.Apply(matrix, Load3(in)));
                // The w of a tangent is not part of its direction, so it passes through unchanged.
                if (tangents)
                    std::memcpy(target + 3, in + 3 * sizeof(float), sizeof(float));
            }
        });
    }

    // Fills one output set in two steps: copy and pad the source components, then apply the
    // instance's scale-offset in place for sets 1 and 2.
    void FillTexCoords(int set)
    {
        const int channel = kShaderChannelTexCoord0 + set;
        const OutputChannel out = Output(channel);
        const uint32_t outDimension = m_Out.GetChannel(channel).dimension;
        ForEachUsable([&](const CombineInstance& instance, uint64_t offset, uint32_t vertexCount) {
            // The set itself, or the highest lower set the instance has.
            int sourceSet = set;
            // For set 3 of a mesh that has sets 0 and 1 this stops at 1. It also stops at 0 when
            // the mesh has no set at all, hence the separate test for presence. The search looks
            // at the source, not the output, so a set 2 taken from set 1 does not inherit the
            // lightmap scale-offset.
            while (sourceSet > 0 && !SourceOf(instance, kShaderChannelTexCoord0 + sourceSet).GetVertexData().HasChannel(kShaderChannelTexCoord0 + sourceSet))
                --sourceSet;
            const Mesh& sourceMesh = SourceOf(instance, kShaderChannelTexCoord0 + sourceSet);
            const bool present = sourceMesh.GetVertexData().HasChannel(kShaderChannelTexCoord0 + sourceSet);
            // An absent source keeps dimension 0, so nothing is copied below and the vertex ends
            // up as zeros.
            uint32_t stride = 0, dimension = 0;
            const uint8_t* source = present ? FloatChannel(sourceMesh, kShaderChannelTexCoord0 + sourceSet, 1, stride, dimension) : nullptr;
            if (present && source == nullptr)
                return;
            const uint32_t copied = std::min(dimension, outDimension);
            for (uint32_t v = 0; v < vertexCount; ++v)
            {
                float* target = out.At(offset + v);
                // Clearing first pads narrow sources: a 2-component source in a 4-component output
                // gives (u, v, 0, 0).
                std::memset(target, 0, outDimension * sizeof(float));
                if (copied != 0)
                    std::memcpy(target, source + size_t(v) * stride, copied * sizeof(float));
            }
            // x and y are the scale, z and w the offset: with (0.5, 0.5, 0.25, 0) the coordinate
            // (1, 1) becomes (0.75, 0.5). This applies to an instance's own set 1 or 2 as well as
            // to one derived from a lower set.
            const Vector4f scaleOffset = set == 1 ? instance.lightmapScaleOffset : set == 2 ? instance.realtimeLightmapScaleOffset : Vector4f(1, 1, 0, 0);
            // With a single component there is no second float to write; target[1] would fall
            // outside the channel.
            if (outDimension < 2 || IsIdentityScaleOffset(scaleOffset))
                return;
            for (uint32_t v = 0; v < vertexCount; ++v)
            {
                float* target = out.At(offset + v);
                target[0] = target[0] * scaleOffset.x + scaleOffset.z;
                target[1] = target[1] * scaleOffset.y + scaleOffset.w;
            }
        });
    }

    void FillColors()
    {
        const OutputChannel out = Output(kShaderChannelColor);
        ForEachUsable([&](const CombineInstance& instance, uint64_t offset, uint32_t vertexCount) {
            const Mesh& sourceMesh = SourceOf(instance, kShaderChannelColor);
            if (!sourceMesh.GetVertexData().HasChannel(kShaderChannelColor))
            {
                // Instances without colours become opaque white, all four bytes 255.
                for (uint32_t v = 0; v < vertexCount; ++v)
                    std::memset(out.At(offset + v), 0xFF, 4);
                return;
            }
            // GetColors32 delivers a tightly packed array, while the output is strided, so the
            // colours pass through a temporary one.
            dynamic_array<ColorRGBA32> colors(kMemTempAlloc);
            colors.resize_uninitialized(vertexCount);
            sourceMesh.GetColors32(colors.data());
            for (uint32_t v = 0; v < vertexCount; ++v)
                std::memcpy(out.At(offset + v), &colors[v], 4);
        });
    }

    const CombineInstance* m_Instances;
    size_t m_Count;
    VertexData& m_Out;
    bool m_UseMatrices;
};

// Joins weights, bind poses and bone name hashes. Bone indices are shifted by the number of poses
// placed before, so each instance keeps addressing its own poses.
void FillSkin(const CombineInstance* instances, size_t count, const CombinedLayout& layout, Mesh& target)
{
    dynamic_array<BoneWeights4, 16> weights(kMemTempAlloc);
    // Zeroed because an instance without skin, or with fewer weights than vertices, leaves its
    // entries untouched.
    weights.resize_initialized(size_t(layout.vertexCount), BoneWeights4{});
    dynamic_array<Matrix4x4f, 16> bindPoses(kMemTempAlloc);
    // Can stay uninitialised: the count is the sum of the pose arrays copied below, over the same
    // usable instances.
    bindPoses.resize_uninitialized(layout.bindPoseCount);
    // The hashes start at 0 and stay so for an instance whose hash count does not match its pose
    // count.
    dynamic_array<uint32_t> hashes(layout.bindPoseCount, 0u, kMemTempAlloc);
    uint64_t vertexOffset = 0;
    uint32_t poseOffset = 0;
    for (size_t i = 0; i < count; ++i)
    {
        if (!IsUsable(instances[i]))
            continue;
        const Mesh& mesh = *instances[i].mesh;
        const dynamic_array<BoneWeights4, 16>& skin = mesh.GetSkin();
        for (size_t v = 0; v < skin.size() && v < mesh.GetVertexCount(); ++v)
        {
            BoneWeights4 w = skin[v];
            // If 10 poses precede this mesh, its bone 3 becomes 13. All four indices move,
            // including those whose weight is zero.
            for (int32_t& bone : w.boneIndex)
                bone += int32_t(poseOffset);
            weights[vertexOffset + v] = w;
        }
        const dynamic_array<Matrix4x4f, 16>& poses = mesh.GetSharedMeshData().m_BindPose;
        for (size_t p = 0; p < poses.size(); ++p)
            bindPoses[poseOffset + p] = poses[p];
        if (mesh.GetBoneNameHashes().size() == poses.size())
        {
            for (size_t p = 0; p < poses.size(); ++p)
                hashes[poseOffset + p] = mesh.GetBoneNameHashes()[p];
        }
        // Both offsets advance for unskinned instances too, keeping step with the vertex fill and
        // the pose count.
        poseOffset += uint32_t(poses.size());
        vertexOffset += mesh.GetVertexCount();
    }
    (void)target.SetBoneWeights(weights.data(), uint32_t(weights.size()));
    target.SetBindposes(bindPoses.data(), uint32_t(bindPoses.size()));
    target.SetBoneNameHashes(hashes.data(), uint32_t(hashes.size()));
}

// Appends the instance's triangles with the base vertex added, reversed for a mirroring matrix;
// returns the number of indices written.
uint32_t AppendSubMeshTriangles(const CombineInstance& instance, bool useRecordOffset, uint32_t& runningOffset,
                                dynamic_array<uint32_t, 16>& scratch, dynamic_array<uint16_t>& out)
{
    scratch.clear();
    const Mesh& mesh = *instance.mesh;
    // Repeated here because CombineMeshIndices does not filter its records. Returning before the
    // running offset moves leaves later instances where the vertex pass put them, since it skips
    // such instances as well.
    if (instance.subMeshIndex < 0 || uint32_t(instance.subMeshIndex) >= mesh.GetSubMeshCount())
        return 0;
    const uint32_t base = useRecordOffset ? uint32_t(instance.vertexOffset) : runningOffset;
    // Advances by the whole mesh although one sub-mesh is appended, because the vertex pass copies
    // all of the mesh's vertices for each instance.
    runningOffset += mesh.GetVertexCount();
    mesh.GetTriangles(scratch, uint32_t(instance.subMeshIndex));
    const float determinant = Matrix3x3f(instance.transform).GetDeterminant();
    const size_t n = scratch.size();
    for (size_t i = 0; i < n; ++i)
    {
        // A negative determinant means the matrix mirrors, which flips the winding. Reading the
        // list backwards flips it back: 0 1 2 3 4 5 becomes 5 4 3 2 1 0, so both triangles are
        // reversed and also change places.
        const uint32_t source = determinant >= 0.0f ? scratch[i] : scratch[n - 1 - i];
        out.push_back(uint16_t(source + base));
    }
    return uint32_t(n);
}

void StoreSubMesh(Mesh& target, uint32_t subMesh, const dynamic_array<uint16_t>& indices)
{
    (void)target.SetIndices16(indices.data(), uint32_t(indices.size()), subMesh, kMeshTopologyTriangles, true);
}

void BuildSubMeshes(const CombineInstance* instances, size_t count, Mesh& target, bool mergeSubMeshes, bool useRecordOffsets, bool skipUnusable)
{
    dynamic_array<uint32_t, 16> scratch(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    uint32_t runningOffset = 0;
    // The count is set before any sub-mesh is stored, so a skipped record leaves its slot empty
    // and sub-mesh i still belongs to record i.
    target.SetSubMeshCount(mergeSubMeshes ? 1u : uint32_t(count), false);
    for (size_t i = 0; i < count; ++i)
    {
        const CombineInstance& instance = instances[i];
        if (instance.mesh == nullptr || (skipUnusable && !IsUsable(instance)))
            continue;
        // When merging, the list keeps growing across instances and is stored once after the loop.
        if (!mergeSubMeshes)
            indices.clear();
        (void)AppendSubMeshTriangles(instance, useRecordOffsets, runningOffset, scratch, indices);
        if (!mergeSubMeshes)
            StoreSubMesh(target, uint32_t(i), indices);
    }
    if (mergeSubMeshes)
        StoreSubMesh(target, 0, indices);
}

// The filtering of CombineMeshes: false when the whole operation must stop.
bool FilterInstances(Mesh& target, const CombineInstance* instances, size_t count, dynamic_array<CombineInstance>& kept)
{
    for (size_t i = 0; i < count; ++i)
    {
        const CombineInstance& instance = instances[i];
        const Mesh* mesh = instance.mesh;
        if (mesh == nullptr)
        {
            WarningStringFormat("Combine mesh instance %zu is null.", i);
            continue;
        }
        // Combining clears the target, which would destroy this source before it was read, so the
        // whole operation stops instead of dropping one instance.
        if (mesh == &target)
        {
            ErrorStringFormat("Cannot combine into a mesh that is also in the CombineInstances input: %s", target.GetName());
            return false;
        }
        // The first matching reason decides the message. An empty mesh is dropped without one, and
        // the final IsUsable test catches the rest, such as additional streams with a different
        // vertex count.
        if (instance.subMeshIndex < 0 || uint32_t(instance.subMeshIndex) >= mesh->GetSubMeshCount())
            WarningStringFormat("Submesh index %d is invalid for mesh %s.", instance.subMeshIndex, mesh->GetName());
        else if (!mesh->IsReadable())
            WarningStringFormat("Cannot combine mesh that does not allow access: %s", mesh->GetName());
        else if (mesh->GetVertexCount() == 0)
            continue;
        else if (!IsUsable(instance))
            WarningStringFormat("Cannot combine mesh: %s", mesh->GetName());
        else
            kept.push_back(instance);
    }
    return true;
}
}

bool CombineMeshVertices(const CombineInstance* instances, size_t count, const char* name, Mesh& target, bool useMatrices)
{
    const CombinedLayout layout = ComputeLayout(instances, count);
    // Checked before the target is cleared, which is what leaves it unchanged on refusal. Exactly
    // 65536 vertices pass, with 65535 as the highest index.
    if (layout.vertexCount > kMaxCombinedVertices)
    {
        ErrorStringFormat("Cannot combine meshes into %s: %llu vertices exceed the %llu that 16-bit indices address.", target.GetName(),
                          (unsigned long long)layout.vertexCount, (unsigned long long)kMaxCombinedVertices);
        return false;
    }
    target.Clear(true);
    StreamMasks streamMasks;
    target.GetDefaultStreamMasks(streamMasks);
    // Every channel is laid out afresh, so a channel the cleared mesh kept takes the new format.
    target.ResizeVertices(uint32_t(layout.vertexCount), layout.channelMask, layout.channelMask, layout.formats, streamMasks);
    target.SetName(name);
    // The vertex data is fetched after the resize, because the filler takes its channel pointers
    // and strides from the new layout.
    VertexFiller filler(instances, count, target.GetWritableVertexData(), useMatrices);
    filler.FillAll();
    if (layout.channelMask & kChannelMaskColor)
        target.UpdateColorOrder(true);
    if (layout.needsSkin)
        FillSkin(instances, count, layout, target);
    // A mesh holds one root bone hash, so the first usable instance supplies it for the whole
    // result.
    for (size_t i = 0; i < count; ++i)
    {
        if (IsUsable(instances[i]))
        {
            target.SetRootBoneNameHash(instances[i].mesh->GetRootBoneNameHash());
            break;
        }
    }
    target.SetChannelsDirty(layout.channelMask, false);
    return true;
}

void CombineMeshIndices(const CombineInstance* instances, size_t count, Mesh& target, bool mergeSubMeshes, bool useRecordOffsets)
{
    BuildSubMeshes(instances, count, target, mergeSubMeshes, useRecordOffsets, false);
}

void CombineMeshes(Mesh& target, const CombineInstance* instances, size_t count, bool mergeSubMeshes, bool useMatrices)
{
    if (!target.IsReadable())
    {
        ErrorStringFormat("Cannot combine into mesh that does not allow access: %s", target.GetName());
        return;
    }
    // Holds the accepted instances without gaps, so unmerged sub-meshes are numbered by what was
    // kept: for null, A, B the result has A as sub-mesh 0 and B as 1.
    dynamic_array<CombineInstance> kept(kMemTempAlloc);
    if (!FilterInstances(target, instances, count, kept))
        return;
    // The name may live in the target's own storage, which renaming replaces.
    const core::string name(target.GetName());
    if (!CombineMeshVertices(kept.data(), kept.size(), name.c_str(), target, useMatrices))
        return;
    // Uses running offsets, which match because the vertices were just laid out from the same list
    // in the same order.
    BuildSubMeshes(kept.data(), kept.size(), target, mergeSubMeshes, false, true);
    target.RecalculateBounds();
    target.ApplyDeviceVertexFormats();
}

namespace
{
int32_t ReadInt(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

// The result may be null; IsUsable and BuildSubMeshes both test for that before touching the mesh.
Mesh* ReadMesh(const uint8_t* p)
{
    return PPtr<Mesh>::FromInstanceID(ReadInt(p)).Get();
}
}

void ReadScriptCombineInstance(const uint8_t* element, bool hasLightmapData, CombineInstance& out)
{
    // The reset gives the lightmap fields their identity values, which remain when the record has
    // no lightmap data.
    out = CombineInstance();
    out.mesh = ReadMesh(element);
    out.subMeshIndex = ReadInt(element + 4);
    // The 64-byte matrix ends at 72, and the two 16-byte vectors fill the record up to its size of
    // 104.
    std::memcpy(&out.transform, element + 8, sizeof(Matrix4x4f));
    if (hasLightmapData)
    {
        std::memcpy(&out.lightmapScaleOffset, element + 72, sizeof(Vector4f));
        std::memcpy(&out.realtimeLightmapScaleOffset, element + 88, sizeof(Vector4f));
    }
}

void ReadMeshInstance(const uint8_t* element, CombineInstance& out)
{
    // Assigning a whole instance matters here, as the caller's array is uninitialised and the
    // record does not set subMeshIndex or vertexOffset.
    out = CombineInstance();
    out.mesh = ReadMesh(element);
    out.additionalVertexStreams = ReadMesh(element + 8);
    std::memcpy(&out.transform, element + 12, sizeof(Matrix4x4f));
    std::memcpy(&out.lightmapScaleOffset, element + 76, sizeof(Vector4f));
    std::memcpy(&out.realtimeLightmapScaleOffset, element + 92, sizeof(Vector4f));
}

void ReadSubMeshInstance(const uint8_t* element, CombineInstance& out)
{
    out = CombineInstance();
    out.mesh = ReadMesh(element);
    out.vertexOffset = ReadInt(element + 4);
    out.subMeshIndex = ReadInt(element + 12);
    // The index half uses this matrix just for the sign of its determinant, to decide on reversing
    // triangles; the vertices were transformed earlier.
    std::memcpy(&out.transform, element + 16, sizeof(Matrix4x4f));
}

Mesh* InternalCombineVertices(const uint8_t* meshInstances, size_t count, const char* meshName)
{
    dynamic_array<CombineInstance> records(kMemTempAlloc);
    records.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
        ReadMeshInstance(meshInstances + i * kMeshInstanceSize, records[i]);
    Mesh* mesh = NewObject<Mesh>(kMemBaseObject);
    // The new object is reset and awakened before the combine writes to it. If the vertex limit is
    // exceeded, the error is logged and the mesh is still returned, without combined vertices.
    mesh->Reset();
    mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
    (void)CombineMeshVertices(records.data(), count, meshName, *mesh, true);
    return mesh;
}

void InternalCombineIndices(const uint8_t* subMeshInstances, size_t count, Mesh& combinedMesh)
{
    dynamic_array<CombineInstance> records(kMemTempAlloc);
    records.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
        ReadSubMeshInstance(subMeshInstances + i * kSubMeshInstanceSize, records[i]);
    // One sub-mesh per record, each based at the vertexOffset it carries, so the records need not
    // follow the order of the vertex half.
    CombineMeshIndices(records.data(), count, combinedMesh, false, true);
    // Comes after the indices are written, and AwakeFromLoad comes last so that it runs with both
    // flags in place.
    combinedMesh.SetIsReadable(false);
    combinedMesh.SetKeepIndices(true);
    combinedMesh.AwakeFromLoad(kDefaultAwakeFromLoad);
}

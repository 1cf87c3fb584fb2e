// The stand-in radiosity solve: direct input, cluster radiance with one bounce from the last
// solve, texel gathering and the probes' spherical-harmonic projection.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "External/GIKit/EnlightenUpdateManager.h"
#include "External/GIKit/Internal/SolverState.h"

namespace Enlighten
{
// The header and its six arrays share one zeroed block, so a single free releases them all. The
// zeros matter to the first solve: no bounce light waits in gathered, and the change is measured
// against black. With 2 clusters and 4 texels the arrays take (6 + 12) * 3 = 54 floats, 216 bytes
// behind the header.
SolverState* SolverState::Create(uint32_t clusterCount, uint32_t texelCount)
{
    // Summed in 64 bits so that large counts reach the limit below without wrapping. The limit in
    // turn keeps the 32-bit count * 3 of the pointer walk from wrapping.
    uint64_t floats = (static_cast<uint64_t>(clusterCount) * 3u + static_cast<uint64_t>(texelCount) * 3u) * 3u;
    uint64_t bytes = sizeof(SolverState) + floats * sizeof(float);
    if (bytes > (1ull << 32))
        return nullptr;
    void* block = GEO_ALLOC(static_cast<size_t>(bytes), 16);
    if (block == nullptr)
        return nullptr;
    memset(block, 0, static_cast<size_t>(bytes));
    SolverState* state = static_cast<SolverState*>(block);
    float* next = reinterpret_cast<float*>(state + 1);
    // The first three arrays are sized by cluster and the last three by texel, which the i < 3
    // test relies on. An array added or moved here must keep that split and the size sum above in
    // step.
    float** arrays[6] = {&state->input, &state->radiance, &state->gathered, &state->output, &state->previous, &state->direction};
    for (int i = 0; i < 6; ++i)
    {
        *arrays[i] = next;
        next += (i < 3 ? clusterCount : texelCount) * 3u;
    }
    state->clusterCount = clusterCount;
    state->texelCount = texelCount;
    return state;
}

void SolverState::Destroy(SolverState* state)
{
    GEO_FREE(state);
}

// Squared distances (15 - i)(16 - i) / 392 of the range for the entries between the two ends.
const float InputLightFalloffTable::g_TableSampleIndices[kEntryCount] = {
    1.0f, 1.0f, 0.68138516f, 0.63084006f, 0.58028846f, 0.52972846f, 0.47915742f, 0.42857143f,
    0.37796447f, 0.32732684f, 0.27664167f, 0.22587698f, 0.17496355f, 0.12371791f, 0.07142857f, 0.0f};

void InputLightFalloffTable::SetDefaults()
{
    // Samples the same 1 / (1 + 25 s * s) curve that LightFactor uses for lights without a table:
    // 1 at the light, 1/26 at full range.
    for (int32_t i = 0; i < kEntryCount; ++i)
    {
        float s = g_TableSampleIndices[i];
        values[i] = 1.0f / (1.0f + 25.0f * s * s);
    }
    values[kEntryCount - 1] = 1.0f;
}

float InputLightFalloffTable::Evaluate(float distanceOverRange) const
{
    // The negated comparison sends NaN here too, not only distances at or beyond the range.
    if (!(distanceOverRange < 1.0f))
        return 0.0f;
    // Sample distances shrink as the index grows, so the walk starts at the light and moves
    // outwards. A distance of 0.5 lies between entries 6 (0.479) and 5 (0.530): t is 0.412, and
    // the default values 0.1484 and 0.1248 blend to 0.1386, where the curve itself gives 0.1379.
    // Anything below 1 is caught at the latest by entries 2 and 1, whose far end is 1.0.
    for (int32_t i = kEntryCount - 1; i > 0; --i)
    {
        float near = g_TableSampleIndices[i];
        float far = g_TableSampleIndices[i - 1];
        if (distanceOverRange <= far && far > near)
        {
            float t = (distanceOverRange - near) / (far - near);
            return values[i] + (values[i - 1] - values[i]) * t;
        }
    }
    return values[kEntryCount - 1];
}

namespace
{
float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The light reaching a cluster per unit of the light's colour, before visibility.
float LightFactor(const InputLight& light, const ClusterRecord& cluster)
{
    // The direction points away from the light, hence the negation. It need not be unit length,
    // since the result is divided by its length, and a zero vector gives no light. The cluster
    // normal is not normalised here and has to be unit length.
    if (light.type == kLightDirectional)
    {
        float toLight[3] = {-light.direction[0], -light.direction[1], -light.direction[2]};
        float length = sqrtf(Dot(toLight, toLight));
        return length > 0.0f ? fmaxf(0.0f, Dot(cluster.normal, toLight) / length) : 0.0f;
    }
    float toLight[3] = {light.position[0] - cluster.position[0], light.position[1] - cluster.position[1], light.position[2] - cluster.position[2]};
    float distance = sqrtf(Dot(toLight, toLight));
    // Every type other than directional is treated as a point with a range. A light exactly on the
    // cluster has no direction and would divide by zero below. The cut at the range is a step: the
    // untabled curve still has 1/26 left there.
    if (distance <= 0.0f || light.range <= 0.0f || distance >= light.range)
        return 0.0f;
    float ratio = distance / light.range;
    float falloff = light.hasFalloff ? light.falloff.Evaluate(ratio) : 1.0f / (1.0f + 25.0f * ratio * ratio);
    return falloff * fmaxf(0.0f, Dot(cluster.normal, toLight) / distance);
}

// Ambient cube lookup: each axis weighted by the squared normal component.
void EnvironmentLight(const float* cube, const float* normal, float* rgb)
{
    for (int k = 0; k < 3; ++k)
        rgb[k] = 0.0f;
    if (cube == nullptr)
        return;
    // The cube holds six RGB faces in the order +x, -x, +y, -y, +z, -z. The squares of a unit
    // normal sum to 1, so a uniform cube returns its own colour. The normal (0.6, -0.8, 0) takes
    // 0.36 of face 0 and 0.64 of face 3.
    for (int axis = 0; axis < 3; ++axis)
    {
        float n = normal[axis];
        const float* face = cube + (axis * 2 + (n < 0.0f ? 1 : 0)) * 3;
        for (int k = 0; k < 3; ++k)
            rgb[k] += n * n * face[k];
    }
}

float Luminance(const float* rgb) { return 0.2126f * rgb[0] + 0.7152f * rgb[1] + 0.0722f * rgb[2]; }
}  // namespace

// The order of the passes matters: radiance reads gathered as the previous solve left it, and only
// then is gathered cleared and refilled for the next one. Light therefore travels one bounce
// further with each call. The system must already have its state, workspace and core.
void MultithreadCpuUpdateManager::SolveSystem(CpuSystem& system)
{
    SolverState& state = *system.m_State;
    const InputWorkspace& workspace = *system.m_Data.inputWorkspace;
    const RadSystemCore& core = *system.m_Data.systemCore;
    const ClusterRecord* clusters = BlockRecords<ClusterRecord>(workspace.m_Blocks[0]);
    const float* visibility = GetVisibilityValues(system.m_Data.visibilityData);
    // A colour buffer made for another cluster count is ignored as if unset: without albedo a
    // cluster reflects nothing, without emission it emits nothing.
    const float* albedo = system.m_Albedo != nullptr && system.m_Albedo->clusterCount == state.clusterCount ? ColourValues(system.m_Albedo) : nullptr;
    const float* emission = system.m_Emissive != nullptr && system.m_Emissive->clusterCount == state.clusterCount ? ColourValues(system.m_Emissive) : nullptr;
    const float* environment = FindEnvironment(system.m_Environment);
    const UpdateParameters& parameters = m_Parameters;

    for (uint32_t c = 0; c < state.clusterCount; ++c)
    {
        float* input = state.input + c * 3;
        // This overwrites the last solve's input, and the lights then add to it. Visibility dims
        // the lights only, not the environment.
        EnvironmentLight(environment, clusters[c].normal, input);
        float visible = visibility != nullptr ? visibility[c] : 1.0f;
        for (int32_t l = 0; l < m_LightCount; ++l)
        {
            float factor = visible * LightFactor(m_Lights[l], clusters[c]);
            for (int k = 0; k < 3; ++k)
                input[k] += factor * m_Lights[l].colour[k];
        }
        for (int k = 0; k < 3; ++k)
        {
            float a = albedo != nullptr ? albedo[c * 3 + k] : 0.0f;
            float e = emission != nullptr ? emission[c * 3 + k] : 0.0f;
            // With albedo 0.5, input 2, bounce scale 1, gathered 0.4 and emission 0.1 the radiance
            // is 0.5 * 2.4 + 0.1 = 1.3.
            state.radiance[c * 3 + k] = a * (input[k] + parameters.bounceScale * state.gathered[c * 3 + k]) + e;
        }
    }

    memset(state.gathered, 0, state.clusterCount * 3u * sizeof(float));
    const DataBlock& bounceBlock = core.m_Blocks[2];
    // A bounce may read any cluster's radiance, so this pass has to wait until the loop above has
    // finished them all.
    const BounceFactor* bounces = BlockRecords<BounceFactor>(bounceBlock);
    for (uint32_t i = 0, n = BlockRecordCount<BounceFactor>(bounceBlock); i < n; ++i)
        for (int k = 0; k < 3; ++k)
            state.gathered[bounces[i].cluster * 3 + k] += bounces[i].factor * state.radiance[bounces[i].fromCluster * 3 + k];

    memcpy(state.previous, state.output, state.texelCount * 3u * sizeof(float));
    memset(state.output, 0, state.texelCount * 3u * sizeof(float));
    memset(state.direction, 0, state.texelCount * 3u * sizeof(float));
    const DataBlock& texelBlock = core.m_Blocks[0];
    const TexelFactor* factors = BlockRecords<TexelFactor>(texelBlock);
    for (uint32_t i = 0, n = BlockRecordCount<TexelFactor>(texelBlock); i < n; ++i)
    {
        const TexelFactor& f = factors[i];
        const float* radiance = state.radiance + f.cluster * 3;
        for (int k = 0; k < 3; ++k)
            state.output[f.texel * 3 + k] += f.factor * radiance[k] * parameters.indirectScale;
        // Weighted by the radiance before indirectScale, and left unnormalised: the vector's
        // length grows with the brightness gathered.
        float weight = f.factor * Luminance(radiance);
        for (int k = 0; k < 3; ++k)
            state.direction[f.texel * 3 + k] += weight * clusters[f.cluster].normal[k];
    }
    // The change is absolute, not relative to brightness. After the first solve it equals the
    // largest output magnitude, as the previous output was zero.
    float largest = 0.0f;
    for (uint32_t i = 0; i < state.texelCount * 3u; ++i)
        largest = fmaxf(largest, fabsf(state.output[i] - state.previous[i]));
    state.maxChange = largest;
    state.solved = true;
    state.solvedSinceCommit = true;
}

void MultithreadCpuUpdateManager::GatherFromOtherSystems(CpuSystem& system)
{
    // The light is added to gathered, so this belongs after the system's own SolveSystem, which
    // clears that array, and before its next one, which uses it. A second call in between would
    // count the other systems twice.
    if (system.m_State == nullptr || system.m_Data.systemCore->m_GathersOtherSystems == 0)
        return;
    SolverState& state = *system.m_State;
    const InputWorkspace& workspace = *system.m_Data.inputWorkspace;
    const ClusterRecord* clusters = BlockRecords<ClusterRecord>(workspace.m_Blocks[0]);
    const uint32_t clusterCount = std::min(state.clusterCount, BlockRecordCount<ClusterRecord>(workspace.m_Blocks[0]));
    for (int32_t s = 0; s < m_SystemCount; ++s)
    {
        const CpuSystem& other = *m_Systems[s];
        // Before its first solve a sender's radiance is all zeros, so visiting it would cost time
        // and add nothing.
        if (&other == &system || other.m_State == nullptr || !other.m_State->solved)
            continue;
        const DataBlock& senderBlock = other.m_Data.inputWorkspace->m_Blocks[0];
        const ClusterRecord* senders = BlockRecords<ClusterRecord>(senderBlock);
        const uint32_t senderCount = std::min(other.m_State->clusterCount, BlockRecordCount<ClusterRecord>(senderBlock));
        const float* senderAreas = BlockRecords<float>(other.m_Data.inputWorkspace->m_Blocks[2]);
        const uint32_t areaCount = BlockRecordCount<float>(other.m_Data.inputWorkspace->m_Blocks[2]);
        for (uint32_t c = 0; c < clusterCount; ++c)
            for (uint32_t d = 0; d < senderCount; ++d)
            {
                const float w[3] = {senders[d].position[0] - clusters[c].position[0], senders[d].position[1] - clusters[c].position[1],
                                    senders[d].position[2] - clusters[c].position[2]};
                const float distanceSquared = Dot(w, w);
                if (!(distanceSquared > 0.0f))
                    continue;
                const float distance = sqrtf(distanceSquared);
                const float receiving = Dot(clusters[c].normal, w) / distance;
                const float sending = -Dot(senders[d].normal, w) / distance;
                // Light passes only when both clusters face each other. Nothing is tested for
                // standing between them.
                if (receiving <= 0.0f || sending <= 0.0f)
                    continue;
                // A disc of the sender's area seen from the receiver: bounded as the two meet.
                const float area = d < areaCount ? senderAreas[d] : 1.0f;
                // Two facing clusters at distance 1 with sender area 1 give 1 / (3.1416 + 1) =
                // 0.241. As the distance nears zero the factor tends to 1, where dividing by the
                // squared distance alone would grow without limit.
                const float factor = receiving * sending * area / (3.14159265f * distanceSquared + area);
                for (int k = 0; k < 3; ++k)
                    state.gathered[c * 3 + k] += factor * other.m_State->radiance[d * 3 + k];
            }
    }
}

// Each probe owns 27 floats: nine basis coefficients, each with its three colour channels side by
// side. They are rebuilt from zero out of the systems' current radiance, so the systems should be
// solved first; an unsolved one contributes black.
void MultithreadCpuUpdateManager::SolveProbeSet(ProbeSet& probeSet)
{
    const RadProbeSetCore& core = *probeSet.m_Core;
    const DataBlock& block = core.m_Blocks[0];
    const ProbeRecord* records = BlockRecords<ProbeRecord>(block);
    uint32_t probes = static_cast<uint32_t>(core.m_ProbeCount);
    memset(probeSet.m_Solved, 0, probes * 27u * sizeof(float));
    const CpuSystem* system = nullptr;
    for (uint32_t i = 0, n = BlockRecordCount<ProbeRecord>(block); i < n; ++i)
    {
        const ProbeRecord& r = records[i];
        // The last system found is kept, so runs of records naming the same system cost one
        // lookup.
        if (system == nullptr || system->m_Guid != r.system)
            system = FindSystem(r.system);
        // A record whose system is absent or has no state, or whose cluster or probe is out of
        // range, is dropped without a message; the probe keeps what its other records gave.
        if (system == nullptr || system->m_State == nullptr || r.cluster >= system->m_State->clusterCount || r.probe >= probes)
            continue;
        const float* d = r.direction;
        // The real spherical harmonics of bands 0 to 2, which expect a unit direction. For (0, 0,
        // 1) only entries 0, 2 and 6 are non-zero: 0.282095, 0.488603 and 0.630784.
        const float basis[9] = {0.282095f,
                                0.488603f * d[1],
                                0.488603f * d[2],
                                0.488603f * d[0],
                                1.092548f * d[0] * d[1],
                                1.092548f * d[1] * d[2],
                                0.315392f * (3.0f * d[2] * d[2] - 1.0f),
                                1.092548f * d[0] * d[2],
                                0.546274f * (d[0] * d[0] - d[1] * d[1])};
        const float* radiance = system->m_State->radiance + r.cluster * 3;
        float* out = probeSet.m_Solved + r.probe * 27u;
        for (int b = 0; b < 9; ++b)
            for (int k = 0; k < 3; ++k)
                out[b * 3 + k] += r.weight * radiance[k] * basis[b];
    }
    probeSet.m_Pending = true;
}
}  // namespace Enlighten

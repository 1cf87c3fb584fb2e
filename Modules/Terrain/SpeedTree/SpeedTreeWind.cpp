/*
 * Moves one wind toward a target direction and strength and turns the result into shader vectors.
 * SetWind only records the target and times two separate responses; Advance then works out the
 * current direction and strength, the position in the ten-entry rows, the phase steps and the
 * shader table, in that order, because later stages read members set by earlier ones. A disabled
 * Advance skips this and writes fixed calm values. UpdateTreePhases passes the last phase steps on
 * to a tree that keeps its own phases.
 */
#include "Modules/Terrain/SpeedTree/SpeedTreeWind.h"

#include <cmath>

namespace
{
// Below this a rate, response time or height is taken as none: dividing by it would give an
// infinity that no shader or response could use.
const float kSmallestDivisor = 1.1920929e-7f;

// A zero vector comes back as zero, where dividing would give NaN components that spread into the
// shader table.
Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length != 0.0f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

bool SameVector(const Vector3f& a, const Vector3f& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// The response length: half the response time for no change, all of it for the largest.
float ResponseLength(float response, float change)
{
    return response * 0.5f * (1.0f - change) + response * change;
}

// How far a response from `start` to `end` has run at `time`, from 0 to 1; a response too short
// to divide by is complete.
float ResponseProgress(double time, double start, double end)
{
    const double length = end - start;
    if (std::fabs(length) < double(kSmallestDivisor))
        return 1.0f;
    double t = (time - start) / length;
    // Holding t at the ends keeps a finished response on its target: from 10 to 14, time 11 gives
    // 0.25 and time 20 gives 1.
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    return float(t);
}
} // namespace

// All four directions begin as the same unit vector and both strengths as 0, so a new wind is not
// in transition.
SpeedTreeWind::SpeedTreeWind()
    : m_CurrentDirection(1.0f, 0.0f, 0.0f), m_TargetDirection(1.0f, 0.0f, 0.0f), m_MiddleDirection(1.0f, 0.0f, 0.0f), m_StartDirection(1.0f, 0.0f, 0.0f)
{
}

void SpeedTreeWind::SetWind(const Vector3f& direction, float strength)
{
    // Responses start at the last advanced time, so Advance or SetTime must have brought it up to
    // date before a new target is set.
    const double now = m_LastTime;
    const SParams& params = m_Block.m_sParams;
    if (!SameVector(direction, m_TargetDirection))
    {
        m_TargetDirection = direction;
        // Starting from the direction reached so far, not from the old target, avoids a jump when
        // the target changes in the middle of a response.
        m_StartDirection = m_CurrentDirection;
        // Advance blends from start to target through this halfway direction. Exactly opposite
        // directions average to zero, and the middle is then the zero vector.
        m_MiddleDirection = NormalizeOrZero((direction + m_CurrentDirection) * 0.5f);
        // For unit vectors this maps the turn to a change from 0 to 1: same direction 0, right
        // angle 0.5, opposite direction 1.
        const float r = 1.0f - (Dot(direction, m_CurrentDirection) + 1.0f) * 0.5f;
        m_DirectionStartTime = now;
        m_DirectionEndTime = now + double(ResponseLength(params.m_fDirectionResponse, r));
    }
    if (strength != m_TargetStrength)
    {
        m_StrengthStartTime = now;
        m_StartStrength = m_CurrentStrength;
        // The difference is not limited to 1, so a large change outlasts the response time: from 0
        // to 3 with a response of 2 gives 2 × 0.5 × (1 − 3) + 2 × 3 = 4.
        const float a = std::fabs(strength - m_CurrentStrength);
        m_StrengthEndTime = now + double(ResponseLength(params.m_fStrengthResponse, a));
        m_TargetStrength = strength;
    }
}

// Compares values, not response times, so a wind counts as moving until an Advance has actually
// brought it to its target.
bool SpeedTreeWind::IsInTransition() const
{
    const float kEpsilon = 1e-6f;
    return std::fabs(m_CurrentDirection.x - m_TargetDirection.x) > kEpsilon || std::fabs(m_CurrentDirection.y - m_TargetDirection.y) > kEpsilon
        || std::fabs(m_CurrentDirection.z - m_TargetDirection.z) > kEpsilon || std::fabs(m_CurrentStrength - m_TargetStrength) > kEpsilon;
}

float SpeedTreeWind::Sample(const float (&row)[kWindRowSize]) const
{
    return row[m_SampleLow] * (1.0f - m_SampleFraction) + row[m_SampleHigh] * m_SampleFraction;
}

Vector3f SpeedTreeWind::ComputeBranchAnchor() const
{
    const Vector3f& d = m_CurrentDirection;
    // The offset tilts the direction along y before it is made unit length, so it never alters the
    // anchor's distance from the base point.
    const Vector3f a = NormalizeOrZero(Vector3f(d.x, d.y + m_Block.m_sParams.m_fAnchorOffset, d.z));
    const float* base = m_Block.m_afBranchWindAnchor;
    return a * (m_Block.m_fMaxBranchLevel1Length * m_Block.m_sParams.m_fAnchorDistanceScale) + Vector3f(base[0], base[1], base[2]);
}

void SpeedTreeWind::Advance(bool enabled, double time)
{
    // A last time of -1 marks a wind that has had no time yet; its first step is 0 long, so the
    // phases do not leap by the whole game time.
    const double dt = m_LastTime == -1.0 ? 0.0 : time - m_LastTime;
    m_LastTime = time;
    if (!enabled)
    {
        WriteCalmTable();
        return;
    }

    if (m_DirectionEndTime == m_DirectionStartTime)
        m_CurrentDirection = m_TargetDirection;
    else
    {
        const float t = ResponseProgress(time, m_DirectionStartTime, m_DirectionEndTime);
        // An even mix of smoothstep and linear progress: t = 0.25 gives 0.5 × 0.15625 + 0.125 =
        // 0.203125, which is 0.40625 of the way from start to middle.
        const float m = 0.5f * t * t * (3.0f - 2.0f * t) + 0.5f * t;
        Vector3f current;
        if (m < 0.5f)
        {
            const float c = 2.0f * m;
            current = m_StartDirection * (1.0f - c) + m_MiddleDirection * c;
        }
        else
        {
            const float c = (m - 0.5f) * 2.0f;
            current = m_MiddleDirection * (1.0f - c) + m_TargetDirection * c;
        }
        m_CurrentDirection = NormalizeOrZero(current);
    }

    if (m_StrengthEndTime == m_StrengthStartTime)
        m_CurrentStrength = m_TargetStrength;
    else
    {
        const float c = ResponseProgress(time, m_StrengthStartTime, m_StrengthEndTime);
        const float g = c * c * (3.0f - 2.0f * c);
        m_CurrentStrength = m_StartStrength * (1.0f - g) + m_TargetStrength * g;
    }

    // A NaN strength samples as full strength.
    float h = m_CurrentStrength < 1.0f ? m_CurrentStrength : 1.0f;
    h = h > 0.0f ? h : 0.0f;
    // Ten entries leave nine gaps: a strength of 0.5 gives 4.5, so entries 4 and 5 are mixed half
    // and half.
    const float p = 9.0f * h;
    m_SampleLow = int(p);
    m_SampleHigh = m_SampleLow + 1;
    m_SampleFraction = p - float(m_SampleLow);
    // At full strength p is 9 and the high index would be 10, past the end of the row, so both
    // settle on the last entry.
    if (m_SampleHigh > 9)
    {
        m_SampleLow = m_SampleHigh = 9;
        m_SampleFraction = 0.0f;
    }

    const SParams& params = m_Block.m_sParams;
    for (int k = 0; k < kWindOscillatorCount; ++k)
    {
        // The step is kept as well as added, because UpdateTreePhases applies the same step to a
        // tree's own phases.
        m_PhaseDeltas[k] = float(double(Sample(params.m_afOscillation[k])) * dt);
        m_Phases[k] += m_PhaseDeltas[k];
    }

    const Vector3f anchor = ComputeBranchAnchor();
    const float anchorLength = Magnitude(anchor);
    // Rows 5 and 8 also drive the phases written beside these values in the leaf twitch vectors. A
    // rate of 2 with a sharpness of 0.4 gives 0.5 × 0.4 × 10 = 2.
    const float rate1 = Sample(params.m_afOscillation[5]);
    const float rate2 = Sample(params.m_afOscillation[8]);
    const float twitch1 = rate1 < kSmallestDivisor ? 0.0f : (1.0f / rate1) * params.m_LeafGroup1.m_fTwitchSharpness * 10.0f;
    const float twitch2 = rate2 < kSmallestDivisor ? 0.0f : (1.0f / rate2) * params.m_LeafGroup2.m_fTwitchSharpness * 10.0f;
    m_ShaderTable[kWindVector] = Vector4f(m_CurrentDirection.x, m_CurrentDirection.y, m_CurrentDirection.z, h);
    WriteShaderTable(anchor, anchorLength, twitch1, twitch2);
}

void SpeedTreeWind::WriteShaderTable(const Vector3f& anchor, float anchorLength, float twitch1, float twitch2)
{
    const SParams& p = m_Block.m_sParams;
    const SBranchWindLevel& b1 = p.m_BranchLevel1;
    const SBranchWindLevel& b2 = p.m_BranchLevel2;
    const SWindGroup& g1 = p.m_LeafGroup1;
    const SWindGroup& g2 = p.m_LeafGroup2;
    Vector4f* v = m_ShaderTable;
    const float inverseHeight = std::fabs(p.m_fGlobalHeight) < kSmallestDivisor ? 1.0f : 1.0f / p.m_fGlobalHeight;
    // The places given to phases here and below must agree with the manager's kPhaseValueIndices,
    // which puts a tree's own phases over them.
    v[kWindGlobal] = Vector4f(m_Phases[0], Sample(p.m_afGlobalDistance), inverseHeight, p.m_fGlobalHeightExponent);
    v[kWindBranch] = Vector4f(m_Phases[1], Sample(b1.m_afDistance), m_Phases[2], Sample(b2.m_afDistance));
    v[kWindBranchTwitch] = Vector4f(b1.m_fTwitch, b1.m_fTwitchFreqScale, b2.m_fTwitch, b2.m_fTwitchFreqScale);
    v[kWindBranchWhip].x = Sample(b1.m_afWhip);
    v[kWindBranchWhip].y = Sample(b2.m_afWhip);
    v[kWindBranchAnchor] = anchorLength != 0.0f ? Vector4f(anchor.x / anchorLength, anchor.y / anchorLength, anchor.z / anchorLength, anchorLength)
                                                : Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    const float length1 = IsOptionOn(kWindOptionBranchDirectional1) ? m_Block.m_fMaxBranchLevel1Length : 1.0f;
    const float length2 = IsOptionOn(kWindOptionBranchDirectional2) ? m_Block.m_fMaxBranchLevel1Length : 1.0f;
    v[kWindBranchAdherences].x = Sample(p.m_afGlobalDirectionAdherence);
    v[kWindBranchAdherences].y = Sample(b1.m_afDirectionAdherence) * length1;
    v[kWindBranchAdherences].z = Sample(b2.m_afDirectionAdherence) * length2;
    v[kWindTurbulences].x = b1.m_fTurbulence;
    v[kWindTurbulences].y = b2.m_fTurbulence;
    v[kWindLeaf1Ripple].x = m_Phases[3];
    v[kWindLeaf1Ripple].y = Sample(g1.m_afRippleDistance);
    v[kWindLeaf1Ripple].z = g1.m_fLeewardScalar;
    v[kWindLeaf1Tumble] = Vector4f(m_Phases[4], Sample(g1.m_afTumbleFlip), Sample(g1.m_afTumbleTwist), Sample(g1.m_afTumbleDirectionAdherence));
    v[kWindLeaf1Twitch].x = Sample(g1.m_afTwitchThrow);
    v[kWindLeaf1Twitch].y = twitch1;
    v[kWindLeaf1Twitch].z = m_Phases[5];
    v[kWindLeaf2Ripple].x = m_Phases[6];
    v[kWindLeaf2Ripple].y = Sample(g2.m_afRippleDistance);
    v[kWindLeaf2Ripple].z = g2.m_fLeewardScalar;
    v[kWindLeaf2Tumble] = Vector4f(m_Phases[7], Sample(g2.m_afTumbleFlip), Sample(g2.m_afTumbleTwist), Sample(g2.m_afTumbleDirectionAdherence));
    v[kWindLeaf2Twitch].x = Sample(g2.m_afTwitchThrow);
    v[kWindLeaf2Twitch].y = twitch2;
    v[kWindLeaf2Twitch].z = m_Phases[8];
    v[kWindFrondRipple] = Vector4f(m_Phases[9], Sample(p.m_afFrondRippleDistance), p.m_fFrondRippleTile, p.m_fFrondRippleLightingScalar);
}

void SpeedTreeWind::WriteCalmTable()
{
    Vector4f* v = m_ShaderTable;
    const Vector4f zero(0.0f, 0.0f, 0.0f, 0.0f);
    v[kWindVector] = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
    // Inverse height and exponent rest at 1, not 0, as do the leeward scalars and the frond
    // lighting scalar below.
    v[kWindGlobal] = Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    v[kWindBranch] = zero;
    v[kWindBranchTwitch] = zero;
    v[kWindBranchWhip].x = v[kWindBranchWhip].y = 0.0f;
    // The anchor length (w) and the components the wind never writes keep their values.
    v[kWindBranchAnchor].x = v[kWindBranchAnchor].y = v[kWindBranchAnchor].z = 0.0f;
    v[kWindBranchAdherences].x = v[kWindBranchAdherences].y = v[kWindBranchAdherences].z = 0.0f;
    v[kWindTurbulences].x = v[kWindTurbulences].y = 0.0f;
    v[kWindLeaf1Ripple] = Vector4f(0.0f, 0.0f, 1.0f, v[kWindLeaf1Ripple].w);
    v[kWindLeaf1Tumble] = zero;
    v[kWindLeaf1Twitch].x = v[kWindLeaf1Twitch].y = v[kWindLeaf1Twitch].z = 0.0f;
    v[kWindLeaf2Ripple] = Vector4f(0.0f, 0.0f, 1.0f, v[kWindLeaf2Ripple].w);
    v[kWindLeaf2Tumble] = zero;
    v[kWindLeaf2Twitch].x = v[kWindLeaf2Twitch].y = v[kWindLeaf2Twitch].z = 0.0f;
    v[kWindFrondRipple] = Vector4f(0.0f, 0.0f, 0.0f, 1.0f);
}

void SpeedTreeWind::UpdateTreePhases(TreeWindData& tree) const
{
    if (tree.m_ResetPhases)
    {
        for (int k = 0; k < kWindOscillatorCount; ++k)
            tree.m_Phases[k] = m_Phases[k];
        // The copied phases already include the last step, so adding the deltas too would count it
        // twice.
        tree.m_ResetPhases = false;
        return;
    }
    // Adding steps instead of copying phases lets a tree change from one wind to another without a
    // jump. A second call for the same Advance would add the step again.
    for (int k = 0; k < kWindOscillatorCount; ++k)
        tree.m_Phases[k] += m_PhaseDeltas[k];
}

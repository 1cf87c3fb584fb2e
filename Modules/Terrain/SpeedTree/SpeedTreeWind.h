#pragma once
// One SpeedTree wind: the authored block and the running state that follows the wind vector the
// wind manager hands it. Strength and direction changes are followed over response times from the
// parameters; ten oscillator phases advance at rates sampled by strength; each advance rewrites
// the fifteen four-float vectors the tree shaders read. Plain data with no owned memory, so a
// whole wind is copied byte for byte. Main thread only.
#include "Modules/Terrain/SpeedTree/SpeedTreeWindParams.h"
#include "Runtime/Core/Utilities/SerializeDeclarations.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Math/Vector4f.h"

const int kWindShaderVectorCount = 15;

enum SpeedTreeWindShaderVector : int32_t
{
    kWindVector = 0,
    kWindGlobal,
    kWindBranch,
    kWindBranchTwitch,
    kWindBranchWhip,
    kWindBranchAnchor,
    kWindBranchAdherences,
    kWindTurbulences,
    kWindLeaf1Ripple,
    kWindLeaf1Tumble,
    kWindLeaf1Twitch,
    kWindLeaf2Ripple,
    kWindLeaf2Tumble,
    kWindLeaf2Twitch,
    kWindFrondRipple,
};

// The per-tree record the wind brings forward: the manager time of its last phase update, the
// reset request a tree sets when it starts being tracked, and the tree's own phases.
struct TreeWindData
{
    float m_LastUpdateTime = 0.0f;
    bool m_ResetPhases = false;
    float m_Phases[kWindOscillatorCount] = {};

    void Reset() { *this = TreeWindData(); }
};

class SpeedTreeWind
{
public:
    SpeedTreeWind();

    // Starts the responses toward a new target; a call with the target already in place leaves
    // the running responses alone.
    void SetWind(const Vector3f& direction, float strength);
    // Advances the state to `time` and rewrites the shader table; disabled writes the calm table.
    void Advance(bool enabled, double time);
    // Moves the last advanced time only, so that the next advance starts from now.
    void SetTime(double time) { m_LastTime = time; }
    bool IsInTransition() const;
    Vector3f ComputeBranchAnchor() const;
    const Vector4f* GetShaderTable() const { return m_ShaderTable; }
    // Copies the stored block, not the running state.
    void CopyParameters(const SpeedTreeWind& from) { m_Block = from.m_Block; }
    void UpdateTreePhases(TreeWindData& tree) const;

    SpeedTreeWindBlock& GetBlock() { return m_Block; }
    const SpeedTreeWindBlock& GetBlock() const { return m_Block; }
    const SParams& GetParams() const { return m_Block.m_sParams; }
    bool IsOptionOn(int option) const { return m_Block.m_abOptions[option] != 0; }

    float GetCurrentStrength() const { return m_CurrentStrength; }
    const Vector3f& GetCurrentDirection() const { return m_CurrentDirection; }
    float GetTargetStrength() const { return m_TargetStrength; }
    const Vector3f& GetTargetDirection() const { return m_TargetDirection; }
    double GetLastTime() const { return m_LastTime; }
    const float* GetPhases() const { return m_Phases; }
    const float* GetPhaseDeltas() const { return m_PhaseDeltas; }

    DECLARE_SERIALIZE_NO_PPTR(SpeedTreeWind)

private:
    // Samples a ten-entry row at the strength of the last advance.
    float Sample(const float (&row)[kWindRowSize]) const;
    void WriteCalmTable();
    void WriteShaderTable(const Vector3f& anchor, float anchorLength, float twitch1, float twitch2);

    SpeedTreeWindBlock m_Block;

    float m_CurrentStrength = 0.0f;
    Vector3f m_CurrentDirection;
    double m_LastTime = -1.0;
    float m_TargetStrength = 0.0f;
    double m_StrengthStartTime = 0.0;
    double m_StrengthEndTime = 0.0;
    float m_StartStrength = 0.0f;
    Vector3f m_TargetDirection;
    Vector3f m_MiddleDirection;
    double m_DirectionStartTime = 0.0;
    double m_DirectionEndTime = 0.0;
    Vector3f m_StartDirection;
    float m_PhaseDeltas[kWindOscillatorCount] = {};
    float m_Phases[kWindOscillatorCount] = {};
    Vector4f m_ShaderTable[kWindShaderVectorCount];

    // The strength sample of the last advance: row[J] × (1 − f) + row[K] × f.
    int m_SampleLow = 0;
    int m_SampleHigh = 1;
    float m_SampleFraction = 0.0f;
};

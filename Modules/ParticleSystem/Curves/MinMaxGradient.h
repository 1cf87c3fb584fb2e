#pragma once
// The colour of a particle property: one colour, one gradient over normalized time, a random mix
// of two colours or of two gradients, or a random colour taken from one gradient. Every result is
// an 8-bit colour: both sides are converted to bytes before mixing.
//
// Stored version 2: "minMaxState" (UInt16, aligned after it), "minColor", "maxColor",
// "maxGradient", "minGradient"; both gradients are always present in the stream.
#include <cstdint>
#include "Modules/ParticleSystem/Curves/GradientEvaluation4.h"
#include "Runtime/Animation/CompactGradient.h"
#include "Runtime/Animation/Gradient.h"
#include "Runtime/Core/Utilities/SerializeDeclarations.h"
#include "Runtime/Math/ColorRGBAf.h"

enum MinMaxGradientMode : int16_t
{
    kGradientModeColor = 0,
    kGradientModeGradient = 1,
    kGradientModeRandomBetweenColors = 2,
    kGradientModeRandomBetweenGradients = 3,
    kGradientModeRandomColor = 4,
};

// The compact forms the colour modules evaluate: block 0 from the max gradient, block 1 from the
// min gradient (random between gradients only).
struct OptimizedMinMaxGradient
{
    CompactGradient blocks[2];
};

class MinMaxGradient
{
public:
    MinMaxGradient() = default;
    ~MinMaxGradient();
    MinMaxGradient(const MinMaxGradient& other);
    MinMaxGradient& operator=(const MinMaxGradient& other);

    MinMaxGradientMode GetMode() const { return MinMaxGradientMode(m_MinMaxState); }
    // Stores the mode (unknown values read as one colour, with a warning) and allocates the
    // gradients it uses; nothing is freed.
    void SetMode(int mode);
    // White colours, every existing gradient back to its default, then SetMode.
    void Reset(MinMaxGradientMode mode);

    ColorRGBAf& GetMinColor() { return m_MinColor; }
    ColorRGBAf& GetMaxColor() { return m_MaxColor; }
    const ColorRGBAf& GetMinColor() const { return m_MinColor; }
    const ColorRGBAf& GetMaxColor() const { return m_MaxColor; }
    // Allocated on first use; null before.
    const Gradient* GetMinGradient() const { return m_MinGradient; }
    const Gradient* GetMaxGradient() const { return m_MaxGradient; }
    Gradient& EditMinGradient() { return EnsureGradient(m_MinGradient); }
    Gradient& EditMaxGradient() { return EnsureGradient(m_MaxGradient); }

    void InitializeOptimized(OptimizedMinMaxGradient& out) const;

    // Four particles by the mode: times are normalized ages, randoms their random factors.
    Color32x4* Evaluate4(Color32x4* out, __m128 times, __m128 randoms) const;

    DECLARE_SERIALIZE_NO_PPTR(MinMaxGradient)

private:
    static Gradient& EnsureGradient(Gradient*& gradient);
    template<class TransferFunction> void TransferGradient(TransferFunction& transfer, Gradient*& gradient, bool inUse, const char* name);

    Gradient* m_MinGradient = nullptr;
    Gradient* m_MaxGradient = nullptr;
    ColorRGBAf m_MinColor = ColorRGBAf(1, 1, 1, 1);
    ColorRGBAf m_MaxColor = ColorRGBAf(1, 1, 1, 1);
    int16_t m_MinMaxState = kGradientModeColor;
};

MinMaxGradientMode ValidatedGradientMode(int value);
inline bool UsesMaxGradient(int mode) { return mode == kGradientModeGradient || mode == kGradientModeRandomBetweenGradients || mode == kGradientModeRandomColor; }

// The four-particle kernels.
Color32x4* EvaluateRandomBetweenColors4(Color32x4* out, const MinMaxGradient& gradient, __m128 randoms);
// Both gradients with their listed rules (blend or fixed), mixed per lane.
Color32x4* EvaluateRandomBetweenGradients4(Color32x4* out, const MinMaxGradient& gradient, __m128 times, __m128 randoms);
Color32x4* EvaluateRandomBetweenGradientsFixedMax4(Color32x4* out, const MinMaxGradient& gradient, __m128 times, __m128 randoms);
Color32x4* EvaluateRandomBetweenGradientsFixedMin4(Color32x4* out, const MinMaxGradient& gradient, __m128 times, __m128 randoms);
Color32x4* EvaluateRandomBetweenFixedGradients4(Color32x4* out, const MinMaxGradient& gradient, __m128 times, __m128 randoms);

template<class TransferFunction>
void MinMaxGradient::TransferGradient(TransferFunction& transfer, Gradient*& gradient, bool inUse, const char* name)
{
    if (inUse)
    {
        transfer.Transfer(EnsureGradient(gradient), name);
        return;
    }
    // Not in use: stored as a default gradient; reading it leaves the record alone.
    Gradient unused;
    transfer.Transfer(unused, name);
}

template<class TransferFunction>
void MinMaxGradient::Transfer(TransferFunction& transfer)
{
    // Marks the colour nodes as stored type trees have them.
    const uint32_t kColorNodeFlag = 0x200000;
    transfer.SetVersion(2);
    uint16_t state = uint16_t(m_MinMaxState);
    transfer.Transfer(state, "minMaxState");
    transfer.Align();
    if constexpr (TransferFunction::kIsReading)
        m_MinMaxState = ValidatedGradientMode(int16_t(state));
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        // Version 1 kept each colour as bytes; a colour missing from the data is opaque white.
        m_MinColor = m_MaxColor = ColorRGBAf(1, 1, 1, 1);
        gradient_detail::TransferByteKey(transfer, m_MinColor, "minColor");
        gradient_detail::TransferByteKey(transfer, m_MaxColor, "maxColor");
    }
    else
    {
        transfer.Transfer(m_MinColor, "minColor", kColorNodeFlag);
        transfer.Transfer(m_MaxColor, "maxColor", kColorNodeFlag);
    }
    TransferGradient(transfer, m_MaxGradient, UsesMaxGradient(m_MinMaxState), "maxGradient");
    TransferGradient(transfer, m_MinGradient, m_MinMaxState == kGradientModeRandomBetweenGradients, "minGradient");
}

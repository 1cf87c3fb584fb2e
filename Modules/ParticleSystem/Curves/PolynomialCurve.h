#pragma once
// Closed forms of a particle curve over normalized time: a curve is turned into cubic pieces with
// the owner's multiplier folded in, so evaluation, integration and the range of the (double)
// integral need no key search. The two-piece form covers curves of up to three keys spanning
// [0, 1]; the general form up to eight pieces.
#include <cstdint>
#include "Runtime/Animation/AnimationCurve.h"

// A (min, max) pair; searches start from (0, 0), so t = 0 is always part of the range.
struct CurveRange
{
    float min = 0.0f;
    float max = 0.0f;
};

// Folds four values into the range. Values that are not finite are skipped, so a degenerate
// root never reaches the bounds that culling reads.
void MergeMinMax(CurveRange& range, const float values[4]);

// Candidate extrema: the real roots of a·u³ + b·u² + c·u + d, at most three. Returns their count.
int FindCubicRoots(double a, double b, double c, double d, double roots[3]);

struct OptimizedPolynomialCurve
{
    float segmentA[4] = {0, 0, 0, 0};  // (a, b, c, d) for t <= split
    float segmentB[4] = {0, 0, 0, 0};  // (a, b, c, d) in u = t - split for t > split
    float split = 1.0f;
    float integralAtSplit = 0.0f;

    // False when the curve has more than three keys, or two or three keys that do not start at 0
    // and end at 1 (within 1e-4).
    bool BuildFromCurve(const AnimationCurve& curve, float scalar);

    float Evaluate(float t) const
    {
        if (split < t)
        {
            float u = t - split;
            return ((segmentB[0] * u + segmentB[1]) * u + segmentB[2]) * u + segmentB[3];
        }
        return ((segmentA[0] * t + segmentA[1]) * t + segmentA[2]) * t + segmentA[3];
    }

    // Turn the pieces into the integral, or the double integral, from 0 (call one, once).
    void Integrate();
    void DoubleIntegrate();
    float EvaluateIntegrated(float t) const;
    float EvaluateDoubleIntegrated(float t) const;

    void FindMinMaxIntegrated(CurveRange& range) const;
    void FindMinMaxDoubleIntegrated(CurveRange& range) const;
};

struct PolynomialCurve
{
    static constexpr int kMaxSegments = 8;
    float segments[kMaxSegments][4] = {};
    float integrals[kMaxSegments] = {};
    float doubleIntegrals[kMaxSegments] = {};
    float times[kMaxSegments] = {};
    uint32_t segmentCount = 1;

    // 0 when the curve converts; 1 when it starts after 0 and repeats before its first key, 2 when
    // it ends before 1 and repeats after its last key, 3 when it needs more than eight pieces.
    static int CheckCurve(const AnimationCurve& curve);
    // False (and a constant 0) when the curve needs more than eight pieces.
    bool BuildFromCurve(const AnimationCurve& curve, float scalar);

    int FindSegment(float t) const;
    void Integrate();
    void DoubleIntegrate();
    float EvaluateIntegrated(float t) const;
    float EvaluateDoubleIntegrated(float t) const;

    void FindMinMaxIntegrated(CurveRange& range) const;
    void FindMinMaxDoubleIntegrated(CurveRange& range) const;

private:
    float SegmentStart(int i) const { return i == 0 ? 0.0f : times[i - 1]; }
    void ComputeIntegralOffsets();
};

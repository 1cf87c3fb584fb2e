/*
 * Turns an animation curve into cubic pieces with a multiplier applied, rewrites them in place as
 * a single or double integral, and finds that integral's range. Each piece is a cubic in the time
 * since its own start, highest power first, and what accumulated before it is added separately.
 * Build first, integrate once, then use the evaluator and range search that match that
 * integration, because the same coefficient arrays mean something different at each stage.
 */
#include "Modules/ParticleSystem/Curves/PolynomialCurve.h"
#include <algorithm>
#include <cmath>

namespace
{
// Turns a cubic's coefficients into those of its integral divided by u; the evaluators multiply
// the u back in. For 4u³ the stored 4 becomes 1, which evaluates as 1·u³·u = u⁴.
constexpr float kIntegrate[4] = {1.0f / 4.0f, 1.0f / 3.0f, 1.0f / 2.0f, 1.0f};
// The same for the double integral divided by u²: u³ integrates twice to u⁵/20, so the evaluators
// multiply by u twice.
constexpr float kDoubleIntegrate[4] = {1.0f / 20.0f, 1.0f / 12.0f, 1.0f / 6.0f, 1.0f / 2.0f};
// Undoes kIntegrate entry by entry (4 · 1/4 = 1), so the two tables must change together.
constexpr float kBase[4] = {4.0f, 3.0f, 2.0f, 1.0f};

float Horner(const float c[4], float u)
{
    return ((c[0] * u + c[1]) * u + c[2]) * u + c[3];
}

void Scale(float c[4], const float factors[4])
{
    for (int i = 0; i < 4; ++i)
        c[i] *= factors[i];
}

// Both keys, left and left + 1, must exist. Callers evaluate the result in time since key left,
// not in absolute time.
void FromSegment(const AnimationCurve& curve, int left, float out[4])
{
    CurveCache cache;
    cache.Invalidate();
    curve.CalculateCacheData(cache, left, left + 1, 0.0f);
    for (int i = 0; i < 4; ++i)
        out[i] = cache.coefficients[i];
}

void SetConstant(float out[4], float value)
{
    out[0] = out[1] = out[2] = 0.0f;
    out[3] = value;
}

// The roots of an integrated piece's base cubic, as times in [start, end), each folded in through
// `evaluate`.
template<class Evaluate>
void MergeRootsOfIntegratedSegment(CurveRange& range, const float integrated[4], float start, float end, Evaluate evaluate)
{
    // An integral can only turn where the curve itself crosses zero, so the curve's own cubic is
    // recovered and solved for candidate extrema.
    float base[4];
    for (int i = 0; i < 4; ++i)
        base[i] = integrated[i] * kBase[i];
    double roots[3];
    int count = FindCubicRoots(base[0], base[1], base[2], base[3], roots);
    for (int i = 0; i < count; ++i)
    {
        // Roots are in local time: in a piece starting at 0.4, a root of 0.25 means t = 0.65.
        // Roots outside the piece belong to the cubic's continuation, not to the curve.
        float t = float(roots[i]) + start;
        if (start <= t && t < end)
        {
            float v = evaluate(t);
            float values[4] = {v, v, v, v};
            MergeMinMax(range, values);
        }
    }
    // A piece without turning points has its extremes at its ends. Its start is covered by the
    // previous piece's end, or by the initial 0 of the range at t = 0.
    float v = evaluate(end);
    float values[4] = {v, v, v, v};
    MergeMinMax(range, values);
}

// Twenty samples, t = 0.05 ... 1.0.
template<class Evaluate>
void MergeTwentySamples(CurveRange& range, Evaluate evaluate)
{
    for (int k = 1; k <= 20; k += 4)
    {
        float values[4];
        for (int lane = 0; lane < 4; ++lane)
            values[lane] = evaluate(0.05f * float(k + lane));
        MergeMinMax(range, values);
    }
}
}

void MergeMinMax(CurveRange& range, const float values[4])
{
    for (int i = 0; i < 4; ++i)
    {
        if (!std::isfinite(values[i]))
            continue;
        range.min = std::min(range.min, values[i]);
        range.max = std::max(range.max, values[i]);
    }
}

// Finds one real root in closed form, divides it out and solves the remaining quadratic.
// Negligible leading coefficients drop to the quadratic or linear case, since the formulas divide
// by them. Roots are unsorted and may repeat; a constant gives 0 roots, even the constant zero.
int FindCubicRoots(double a, double b, double c, double d, double roots[3])
{
    const double kCubicEpsilon = double(0.0001f);
    int count = 0;
    if (std::fabs(a) >= kCubicEpsilon)
    {
        // Substituting x = y - p3 removes the squared term and leaves y³ + 3p·y + 2q = 0. D > 0
        // means one real root, D < 0 three.
        double p3 = b / (3.0 * a);
        double q = p3 * p3 * p3 - c * p3 / (2.0 * a) + d / (2.0 * a);
        double p = c / (3.0 * a) - p3 * p3;
        double D = q * q + p * p * p;
        double r;
        // With p = 0 the reduced cubic is y³ = -2q; both general forms would divide 0 by 0 there.
        if (std::fabs(p) < 1e-12)
            r = std::cbrt(-2.0 * q) - p3;
        else if (D > 0.0)
        {
            double w = std::cbrt(std::sqrt(D) - q);
            r = -p3 - p / w + w;
        }
        else
        {
            // D <= 0 makes p negative here, so the square root is real; rho - p / rho equals
            // 2·sqrt(-p), the amplitude of the cosine form.
            double s = std::sqrt(-p * p * p);
            double rho = std::cbrt(s);
            // Rounding can carry the quotient just past ±1, where acos has no answer.
            double theta = std::acos(std::clamp(-q / s, -1.0, 1.0));
            const double kTwoPi = 6.283185307179586;
            r = -INFINITY;
            for (int k = 0; k < 3; ++k)
                r = std::max(r, std::cos((theta + kTwoPi * k) / 3.0) * (rho - p / rho) - p3);
        }
        roots[count++] = r;
        // Dividing by (x - r) leaves a·x² + qb·x + qc. For x³ - 6x² + 11x - 6 the largest root r =
        // 3 gives qb = -3 and qc = 2, hence 2 and 1.
        double qb = a * r + b;
        double qc = a * r * r + b * r + c;
        double disc = qb * qb - 4.0 * a * qc;
        if (disc >= 0.0)
        {
            double root = std::sqrt(disc);
            roots[count++] = (0.5 / a) * (root - qb);
            roots[count++] = (0.5 / a) * (-root - qb);
        }
    }
    else if (std::fabs(b) >= 0.00001)
    {
        double disc = c * c - 4.0 * b * d;
        if (disc >= 0.0)
        {
            double root = std::sqrt(disc);
            roots[count++] = (-c + root) / (2.0 * b);
            roots[count++] = (-c - root) / (2.0 * b);
        }
    }
    else if (std::fabs(c) > 0.00001)
        roots[count++] = -d / c;
    return count;
}

bool OptimizedPolynomialCurve::BuildFromCurve(const AnimationCurve& curve, float scalar)
{
    int keys = curve.GetKeyCount();
    // Both rejections come before the reset, so a false return leaves the earlier pieces
    // untouched.
    if (keys > 3)
        return false;
    if (keys >= 2 && (std::fabs(curve.GetKey(0).time) > 0.0001f || std::fabs(curve.GetKey(keys - 1).time - 1.0f) > 0.0001f))
        return false;
    *this = OptimizedPolynomialCurve();
    if (keys == 0)
        return true;
    if (keys == 1)
    {
        // split keeps its default of 1, so segmentA alone covers [0, 1].
        segmentA[3] = segmentB[3] = curve.GetKey(0).value * scalar;
        return true;
    }
    FromSegment(curve, 0, segmentA);
    if (keys == 2)
        std::copy(segmentA, segmentA + 4, segmentB);
    else
    {
        FromSegment(curve, 1, segmentB);
        split = curve.GetKey(1).time;
    }
    for (int i = 0; i < 4; ++i)
    {
        segmentA[i] *= scalar;
        segmentB[i] *= scalar;
    }
    return true;
}

void OptimizedPolynomialCurve::Integrate()
{
    Scale(segmentA, kIntegrate);
    Scale(segmentB, kIntegrate);
}

void OptimizedPolynomialCurve::DoubleIntegrate()
{
    float s = split;
    // Has to run before the scaling, while segmentA still holds the curve itself. It is the single
    // integral over [0, split], the slope with which the double integral continues past the split.
    integralAtSplit = (((segmentA[0] / 4.0f * s + segmentA[1] / 3.0f) * s + segmentA[2] / 2.0f) * s + segmentA[3]) * s;
    Scale(segmentA, kDoubleIntegrate);
    Scale(segmentB, kDoubleIntegrate);
}

float OptimizedPolynomialCurve::EvaluateIntegrated(float t) const
{
    // Past the split m stays put, so the first term holds segmentA's whole integral while n counts
    // on: split 0.4 and t = 0.6 give m = 0.4, n = 0.2. Before the split n is 0 and the second term
    // vanishes.
    float m = std::min(t, split);
    float n = std::max(0.0f, t - split);
    return Horner(segmentA, m) * m + Horner(segmentB, n) * n;
}

float OptimizedPolynomialCurve::EvaluateDoubleIntegrated(float t) const
{
    float m = std::min(t, split);
    float n = std::max(0.0f, t - split);
    return Horner(segmentA, m) * m * m + Horner(segmentB, n) * n * n + integralAtSplit * n;
}

void OptimizedPolynomialCurve::FindMinMaxIntegrated(CurveRange& range) const
{
    auto evaluate = [this](float t) { return EvaluateIntegrated(t); };
    MergeRootsOfIntegratedSegment(range, segmentA, 0.0f, split, evaluate);
    MergeRootsOfIntegratedSegment(range, segmentB, split, 1.0f, [&](float t) { return evaluate(t); });
}

void OptimizedPolynomialCurve::FindMinMaxDoubleIntegrated(CurveRange& range) const
{
    // The slope of the double integral is a quartic within a piece, beyond what FindCubicRoots
    // solves, so the range comes from samples.
    MergeTwentySamples(range, [this](float t) { return EvaluateDoubleIntegrated(t); });
}

// Counts the pieces BuildFromCurve would need, one constant piece for each gap before the first or
// after the last key. Nine keys from 0 to 1 need eight and pass; starting them at 0.1 adds a ninth
// and returns 3. Repeating into a gap is refused because the gap is built as a constant.
int PolynomialCurve::CheckCurve(const AnimationCurve& curve)
{
    int keys = curve.GetKeyCount();
    if (keys == 0)
        return 0;
    // The script wrap modes: 2 loops, 4 ping-pongs.
    auto repeats = [](int mode) { return mode == 2 || mode == 4; };
    int segments = keys - 1;
    if (curve.GetKey(0).time != 0.0f)
    {
        if (repeats(curve.GetPreInfinity()))
            return 1;
        segments = keys;
    }
    if (curve.GetKey(keys - 1).time != 1.0f)
    {
        if (repeats(curve.GetPostInfinity()))
            return 2;
        segments += 1;
    }
    return segments < 9 ? 0 : 3;
}

bool PolynomialCurve::BuildFromCurve(const AnimationCurve& curve, float scalar)
{
    *this = PolynomialCurve();
    // Set up as one piece covering the whole range, so the constant cases below can return early.
    segmentCount = 1;
    times[0] = 1.01f;
    int keys = curve.GetKeyCount();
    if (keys <= 1)
    {
        SetConstant(segments[0], keys == 0 ? scalar : curve.GetKey(0).value * scalar);
        return true;
    }
    bool leading = curve.GetKey(0).time != 0.0f;
    bool trailing = curve.GetKey(keys - 1).time != 1.0f;
    int count = keys - 1 + (leading ? 1 : 0) + (trailing ? 1 : 0);
    // More pieces than the record holds would write past it; the caller checks first, this keeps
    // the record sound when it did not.
    if (count > kMaxSegments)
    {
        SetConstant(segments[0], 0.0f);
        return false;
    }
    int s = 0;
    if (leading)
    {
        // Stored without the multiplier, which the loop at the end applies to every piece.
        SetConstant(segments[s], curve.GetKey(0).value);
        times[s++] = curve.GetKey(0).time;
    }
    for (int i = 0; i + 1 < keys; ++i)
    {
        FromSegment(curve, i, segments[s]);
        times[s++] = curve.GetKey(i + 1).time;
    }
    if (trailing)
    {
        SetConstant(segments[s], curve.GetKey(keys - 1).value);
        times[s++] = 1.01f;
    }
    segmentCount = uint32_t(s);
    // The last piece ends past 1, so t = 1 lies inside it; the range search also evaluates at this
    // end.
    times[s - 1] = 1.01f;
    for (int i = 0; i < s; ++i)
        for (float& c : segments[i])
            c *= scalar;
    return true;
}

// A time exactly on a boundary belongs to the earlier piece: with ends 0.5 and 1.01, t = 0.5 gives
// piece 0. Later times fall through to the last piece.
int PolynomialCurve::FindSegment(float t) const
{
    int last = int(segmentCount) - 1;
    for (int i = 0; i < last; ++i)
        if (times[i] >= t)
            return i;
    return last;
}

// integrals[i] becomes the area of the pieces before i. It reads the curve's own coefficients, so
// both integrations call it before scaling them.
void PolynomialCurve::ComputeIntegralOffsets()
{
    integrals[0] = 0.0f;
    for (int i = 0; i + 1 < int(segmentCount); ++i)
    {
        const float* c = segments[i];
        float w = times[i] - SegmentStart(i);
        integrals[i + 1] = integrals[i] + (((c[0] / 4.0f * w + c[1] / 3.0f) * w + c[2] / 2.0f) * w + c[3]) * w;
    }
}

void PolynomialCurve::Integrate()
{
    ComputeIntegralOffsets();
    for (int i = 0; i < int(segmentCount); ++i)
        Scale(segments[i], kIntegrate);
}

void PolynomialCurve::DoubleIntegrate()
{
    ComputeIntegralOffsets();
    for (int i = 0; i < int(segmentCount); ++i)
        Scale(segments[i], kDoubleIntegrate);
    doubleIntegrals[0] = 0.0f;
    for (int i = 0; i + 1 < int(segmentCount); ++i)
    {
        float w = std::max(0.0f, times[i] - SegmentStart(i));
        // Uses the already scaled coefficients. For a constant 2 split at 0.5, integrals[1] is 1
        // and doubleIntegrals[1] is 1·0.5·0.5 = 0.25; at t = 1 the evaluator adds 1·0.5 and 0.25,
        // giving 1.
        doubleIntegrals[i + 1] = doubleIntegrals[i] + Horner(segments[i], w) * w * w + integrals[i] * w;
    }
}

float PolynomialCurve::EvaluateIntegrated(float t) const
{
    int j = FindSegment(t);
    float w = t - SegmentStart(j);
    return integrals[j] + Horner(segments[j], w) * w;
}

float PolynomialCurve::EvaluateDoubleIntegrated(float t) const
{
    int j = FindSegment(t);
    float w = t - SegmentStart(j);
    return doubleIntegrals[j] + integrals[j] * w + Horner(segments[j], w) * w * w;
}

void PolynomialCurve::FindMinMaxIntegrated(CurveRange& range) const
{
    for (int i = 0; i < int(segmentCount); ++i)
    {
        float start = SegmentStart(i);
        float end = times[i];
        // Evaluated within this piece, so the end of a piece is not taken from the next one.
        MergeRootsOfIntegratedSegment(range, segments[i], start, end,
            [&](float t) { float w = t - start; return integrals[i] + Horner(segments[i], w) * w; });
    }
}

void PolynomialCurve::FindMinMaxDoubleIntegrated(CurveRange& range) const
{
    MergeTwentySamples(range, [this](float t) { return EvaluateDoubleIntegrated(t); });
}

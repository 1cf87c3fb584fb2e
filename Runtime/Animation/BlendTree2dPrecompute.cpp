/*
 * Works out what freeform 2D blending needs from the child positions alone, so that evaluation
 * compares each child only with those that can limit its weight. Pair tables come first, because
 * the weight functions read them in their search mode. That mode is then run over a grid of sample
 * inputs, and the neighbours it reports are gathered in a table of flags. Each row of flags
 * finally becomes one child's neighbour list.
 */
#include "Runtime/Animation/BlendTree2dPrecompute.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Animation/BlendTreeEvaluation.h"
#include "Runtime/Core/Containers/DynamicArray.h"

namespace
{
float SignedAngle(const Vector2f& a, const Vector2f& b, float magnitudeA, float magnitudeB)
{
    if (magnitudeA == 0.0f || magnitudeB == 0.0f)
        return 0.0f;
    // Rounding can push the quotient just past 1, where acos would return NaN.
    float cosine = std::min(std::max(Dot(a, b) / (magnitudeA * magnitudeB), -1.0f), 1.0f);
    float angle = std::acos(cosine);
    // The cross product gives the sign: from (1, 0) to (0, 1) is +pi/2, the reverse -pi/2.
    return a.x * b.y - a.y * b.x < 0.0f ? -angle : angle;
}

void ComputePairs(uint32_t blendType, Blend2dDataConstant& data)
{
    uint32_t n = data.m_ChildCount;
    const Vector2f* p = data.m_ChildPositionArray.Get();
    if (blendType == kBlendTreeFreeformDirectional2d)
    {
        float* m = data.m_ChildMagnitudeArray.Get();
        for (uint32_t i = 0; i < n; ++i)
            m[i] = std::sqrt(Dot(p[i], p[i]));
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t j = 0; j < n; ++j)
            {
                uint32_t k = i + j * n;
                // The inverse of the mean magnitude: magnitudes 1 and 3 give 0.5, and a stored
                // difference of (3 - 1) * 0.5 = 1.
                float s = 2.0f / (m[i] + m[j]);
                data.m_ChildPairAvgMagInvArray[k] = s;
                data.m_ChildPairVectorArray[k] = Vector2f(SignedAngle(p[i], p[j], m[i], m[j]), (m[j] - m[i]) * s);
            }
        return;
    }
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t j = 0; j < n; ++j)
        {
            uint32_t k = i + j * n;
            Vector2f d(p[j].x - p[i].x, p[j].y - p[i].y);
            data.m_ChildPairVectorArray[k] = d;
            // Infinite for i == j and for coincident children; CartesianPairWeight counts the
            // resulting product as 0.
            data.m_ChildPairAvgMagInvArray[k] = 1.0f / Dot(d, d);
        }
}
}

void PrecomputeBlend2dData(uint32_t blendType, Blend2dDataConstant& data, AnimationAllocator& allocator)
{
    uint32_t n = data.m_ChildCount;
    if (n == 0 || (blendType != kBlendTreeFreeformDirectional2d && blendType != kBlendTreeFreeformCartesian2d))
        return;
    ComputePairs(blendType, data);

    const Vector2f* p = data.m_ChildPositionArray.Get();
    float minX = 10000.0f, minY = 10000.0f, maxX = -10000.0f, maxY = -10000.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        minX = std::min(minX, p[i].x);
        maxX = std::max(maxX, p[i].x);
        minY = std::min(minY, p[i].y);
        maxY = std::max(maxY, p[i].y);
    }
    // Half the extent is added on each side, so children from -1 to 1 are sampled from -2 to 2, in
    // steps of 0.04.
    float startX = minX - (maxX - minX) * 0.5f, endX = maxX + (maxX - minX) * 0.5f;
    float startY = minY - (maxY - minY) * 0.5f, endY = maxY + (maxY - minY) * 0.5f;

    dynamic_array<float> weights(n, kMemAnimation);
    dynamic_array<int32_t> neighbours(n, kMemAnimation);
    dynamic_array<Vector2f> scratch(n, kMemAnimation);
    // Row i, column j: set once j limits child i at some sample.
    dynamic_array<uint8_t> competes(size_t(n) * n, uint8_t(0), kMemAnimation);
    for (uint32_t a = 0; a <= 100; ++a)
        for (uint32_t b = 0; b <= 100; ++b)
        {
            float s = 0.01f * float(a), t = 0.01f * float(b);
            float x = (1.0f - s) * startX + s * endX;
            float y = t * endY + (1.0f - t) * startY;
            if (blendType == kBlendTreeFreeformDirectional2d)
                ComputeBlendFreeformDirectional2dWeights(data, weights.data(), neighbours.data(), scratch.data(), x, y, true);
            else
                ComputeBlendFreeformCartesian2dWeights(data, weights.data(), neighbours.data(), scratch.data(), x, y, true);
            // A sample names at most one neighbour per child, the one with the smallest pair
            // weight; -1 means none.
            for (uint32_t i = 0; i < n; ++i)
                if (neighbours[i] != -1)
                    competes[size_t(i) * n + uint32_t(neighbours[i])] = 1;
        }

    for (uint32_t i = 0; i < n; ++i)
    {
        MotionNeighborList& list = data.m_ChildNeighborListArray[i];
        uint32_t count = 0;
        for (uint32_t j = 0; j < n; ++j)
            count += competes[size_t(i) * n + j];
        // Emptied first, so a failed allocation leaves a valid list that limits nothing.
        list.m_Count = 0;
        list.m_NeighborArray.Set(nullptr);
        if (count == 0)
            continue;
        uint32_t* entries = AnimationNewArray<uint32_t>(allocator, count);
        if (entries == nullptr)
            continue;
        uint32_t next = 0;
        for (uint32_t j = 0; j < n; ++j)
            if (competes[size_t(i) * n + j])
                entries[next++] = j;
        list.m_Count = count;
        list.m_NeighborArray.Set(entries);
    }
}

#pragma once
// A height field: a grid of rows × columns signed 16-bit heights with per-cell materials, the
// collision data of a terrain. The samples are copied and checked when it is made; the terrain's
// shapes take it with their scale.
//
// Lifetime: the creator holds one reference and every shape that uses it another; release drops
// one, and the height field goes with the last.
#include <cstdint>
#include <vector>
#include "External/PhysicsKit/CollisionMesh.h"

namespace pk
{
// The material index's top bit flips the cell's diagonal.
const uint8_t kHeightFieldTessellationFlag = 0x80;
// Samples of a grid the library can index (its row and column counts are ints).
const uint32_t kMaxHeightFieldSamples = 1u << 26;

struct HeightFieldSampleData
{
    int16_t height = 0;
    uint8_t materialIndex0 = 0;
    uint8_t materialIndex1 = 0;
};

struct HeightFieldDesc
{
    uint32_t nbRows = 0;
    uint32_t nbColumns = 0;
    const void* samples = nullptr;
    uint32_t sampleStride = sizeof(HeightFieldSampleData);
    float thickness = -1.0f;
    float convexEdgeThreshold = 0.0f;
    uint32_t flags = 0;

    // At least 2 × 2 samples, no more than kMaxHeightFieldSamples, a stride that holds a sample,
    // finite thickness and threshold.
    bool isValid() const;
};

class HeightField final : public Releasable
{
public:
    uint32_t getNbRows() const { return m_Rows; }
    uint32_t getNbColumns() const { return m_Columns; }
    // Row-major: sample (row, column) is at row × columns + column.
    const HeightFieldSampleData& getSample(uint32_t row, uint32_t column) const { return m_Samples[size_t(row) * m_Columns + column]; }
    float getThickness() const { return m_Thickness; }
    void acquireReference() { ++m_References; }
    void release() override;
    uint32_t getReferenceCount() const { return m_References; }

private:
    friend HeightField* createHeightField(const HeightFieldDesc&);
    template<class T> friend void kitDelete(T*);
    template<class T, class... A> friend T* kitNew(A&&...);
    HeightField() = default;
    ~HeightField() = default;

    uint32_t m_Rows = 0;
    uint32_t m_Columns = 0;
    float m_Thickness = -1.0f;
    std::vector<HeightFieldSampleData> m_Samples;
    uint32_t m_References = 1;
};

// Null, with a report, for a descriptor that is not valid.
HeightField* createHeightField(const HeightFieldDesc& desc);
} // namespace pk

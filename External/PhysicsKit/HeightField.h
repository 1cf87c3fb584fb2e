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
class Shape;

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
    // The lowest and highest sample the grid has held since it was made: writes only widen them,
    // so shapes over the field keep bounds that still hold every height.
    int16_t getMinHeight() const { return m_MinHeight; }
    int16_t getMaxHeight() const { return m_MaxHeight; }
    void acquireReference() { ++m_References; }
    void release() override;
    uint32_t getReferenceCount() const { return m_References; }

    // Writes a block of rows × columns samples, row-major at the given stride, into the grid from
    // (startRow, startColumn) in place; every shape over the field takes in the new heights and
    // its bounds grow to hold them. False, with a report and nothing written, for a block that
    // does not lie inside the grid or samples that cannot be read.
    bool modifySamples(uint32_t startRow, uint32_t startColumn, uint32_t rows, uint32_t columns, const void* samples,
                       uint32_t sampleStride = sizeof(HeightFieldSampleData));

    // Kit internals: the shapes over the field, told of every modification.
    void addShapeInternal(Shape* shape) { m_Shapes.push_back(shape); }
    void removeShapeInternal(Shape* shape);
    const HeightFieldSampleData* samplesInternal() const { return m_Samples.data(); }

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
    std::vector<Shape*> m_Shapes;
    int16_t m_MinHeight = 0;
    int16_t m_MaxHeight = 0;
    uint32_t m_References = 1;
};

// Null, with a report, for a descriptor that is not valid.
HeightField* createHeightField(const HeightFieldDesc& desc);
} // namespace pk

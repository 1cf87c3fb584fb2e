/*
 * Copies a caller's strided samples into a packed row-major grid, overwrites blocks of it in place
 * and keeps the list of shapes that use it. Creation scans the grid for its height range; later
 * edits only widen that range, then notify the listed shapes. The object deletes itself when its
 * last reference is dropped.
 */
#include "External/PhysicsKit/HeightField.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "External/PhysicsKit/Internal/KitAlloc.h"
#include "External/PhysicsKit/Shape.h"

namespace pk
{
bool HeightFieldDesc::isValid() const
{
    // Widened before multiplying: 65536 × 65536 would wrap to 0 in 32 bits and slip under the
    // sample limit.
    const uint64_t count = uint64_t(nbRows) * nbColumns;
    return nbRows >= 2 && nbColumns >= 2 && count <= kMaxHeightFieldSamples && samples != nullptr && sampleStride >= sizeof(HeightFieldSampleData) &&
           std::isfinite(thickness) && std::isfinite(convexEdgeThreshold);
}

void HeightField::release()
{
    if (--m_References == 0)
        kitDelete(this);
}

void HeightField::removeShapeInternal(Shape* shape)
{
    // One entry per use: a shape given the same field again is listed twice for a moment.
    const auto found = std::find(m_Shapes.begin(), m_Shapes.end(), shape);
    // Erases a single entry, so a second listing of the same shape keeps receiving notifications;
    // a shape that is not listed changes nothing.
    if (found != m_Shapes.end())
        m_Shapes.erase(found);
}

bool HeightField::modifySamples(uint32_t startRow, uint32_t startColumn, uint32_t rows, uint32_t columns, const void* samples, uint32_t sampleStride)
{
    // The sums are 64-bit because a start of 0xFFFFFFFF plus 2 rows would wrap to 1 and look
    // inside the grid.
    const bool inside = uint64_t(startRow) + rows <= m_Rows && uint64_t(startColumn) + columns <= m_Columns;
    const bool readable = (rows == 0 || columns == 0 || samples != nullptr) && sampleStride >= sizeof(HeightFieldSampleData);
    PK_CHECK_PARAM_RETURN(inside && readable, "HeightField::modifySamples", false);
    const uint8_t* source = static_cast<const uint8_t*>(samples);
    for (uint32_t row = 0; row < rows; ++row)
        for (uint32_t column = 0; column < columns; ++column)
        {
            HeightFieldSampleData& target = m_Samples[size_t(startRow + row) * m_Columns + (startColumn + column)];
            // The source is indexed by the block's width, the target by the grid's. For a 2 × 3
            // block at (4, 1) in a 10-column grid, its sample (1, 2) is source number 5 and lands
            // at 5 × 10 + 3 = 53. Copying bytes also allows a stride that leaves samples
            // unaligned.
            std::memcpy(&target, source + (size_t(row) * columns + column) * sampleStride, sizeof(HeightFieldSampleData));
            m_MinHeight = std::min(m_MinHeight, target.height);
            m_MaxHeight = std::max(m_MaxHeight, target.height);
        }
    // Runs after the whole block and the height range are updated, so no shape sees a half-written
    // grid.
    for (Shape* shape : m_Shapes)
        shape->onHeightFieldModified();
    return true;
}

HeightField* createHeightField(const HeightFieldDesc& desc)
{
    PK_CHECK_PARAM_RETURN(desc.isValid(), "createHeightField", nullptr);
    HeightField* field = kitNew<HeightField>();
    field->m_Rows = desc.nbRows;
    field->m_Columns = desc.nbColumns;
    field->m_Thickness = desc.thickness;
    field->m_Samples.resize(size_t(desc.nbRows) * desc.nbColumns);
    const uint8_t* source = static_cast<const uint8_t*>(desc.samples);
    for (size_t i = 0; i < field->m_Samples.size(); ++i)
        std::memcpy(&field->m_Samples[i], source + i * desc.sampleStride, sizeof(HeightFieldSampleData));
    // Both iterators can be dereferenced because a valid descriptor has at least four samples.
    const auto [lowest, highest] = std::minmax_element(field->m_Samples.begin(), field->m_Samples.end(),
                                                       [](const HeightFieldSampleData& a, const HeightFieldSampleData& b) { return a.height < b.height; });
    field->m_MinHeight = lowest->height;
    field->m_MaxHeight = highest->height;
    return field;
}
} // namespace pk

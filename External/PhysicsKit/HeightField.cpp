#include "External/PhysicsKit/HeightField.h"

#include <cmath>
#include <cstring>
#include "External/PhysicsKit/Internal/KitAlloc.h"

namespace pk
{
bool HeightFieldDesc::isValid() const
{
    const uint64_t count = uint64_t(nbRows) * nbColumns;
    return nbRows >= 2 && nbColumns >= 2 && count <= kMaxHeightFieldSamples && samples != nullptr && sampleStride >= sizeof(HeightFieldSampleData) &&
           std::isfinite(thickness) && std::isfinite(convexEdgeThreshold);
}

void HeightField::release()
{
    if (--m_References == 0)
        kitDelete(this);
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
    return field;
}
} // namespace pk

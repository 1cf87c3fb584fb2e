#pragma once
// The scene's render settings in their stored form (class 104, type version 8), written field by
// field with the stored names, types and alignment. The builder writes them this way because the
// program's RenderSettings class does not store its fields itself yet; once it does, the builder
// can set them on the class and write it like every other object.
#include <cstdint>
#include <vector>
#include "Runtime/Math/ColorRGBAf.h"

class TypeTree;

namespace databuilder
{
struct RenderSettingsValues
{
    bool fog = false;
    int32_t ambientMode = 0;
    ColorRGBAf ambientSkyColor = ColorRGBAf(0.212f, 0.227f, 0.259f, 1.0f);
    ColorRGBAf ambientEquatorColor = ColorRGBAf(0.114f, 0.125f, 0.133f, 1.0f);
    ColorRGBAf ambientGroundColor = ColorRGBAf(0.047f, 0.043f, 0.035f, 1.0f);
    float ambientIntensity = 1.0f;
};

const int32_t kRenderSettingsPersistentTypeID = 104;

// The type tree and the little-endian bytes of one stored object; every reference is null.
void DescribeStoredRenderSettings(const RenderSettingsValues& values, TypeTree& tree, std::vector<uint8_t>& bytes);
}

/*
 * Describes GUIVertex to the device and fills the vertices and indices of the nine-slice grid.
 */
#include "Runtime/Camera/GUI/GUIVertexFormat.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Graphics/Mesh/VertexFormats.h"

namespace
{
// Position (3 floats), colour (4 bytes), texture coordinate 0 (2 floats).
VertexChannelLayout MakeGUILayout()
{
    VertexChannelLayout layout = {};
    // The offsets 0, 12 and 16 must follow GUIVertex, and the channels used, 0, 2 and 3, must
    // match kGUIVertexChannelMask: 1 + 4 + 8 = 13.
    layout.channels[0] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    layout.channels[2] = ChannelInfo{0, 12, kChannelFormatColor, 4};
    layout.channels[3] = ChannelInfo{0, 16, kChannelFormatFloat, 2};
    return layout;
}
const VertexChannelLayout kGUILayout = MakeGUILayout();
}

void* GetGUIVertexDeclaration(GfxDevice& device)
{
    return device.GetVertexDeclaration(kGUILayout);
}

void WriteNineSliceGrid(GUIVertex* vertices, uint16_t* indices, const float columns[4], const float rows[4], const float us[4], const float vs[4], uint32_t color)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            vertices[4 * r + c] = GUIVertex{columns[c], rows[r], 0.0f, color, us[c], vs[r]};
    // Four lines bound three cells, so the last row and column start none. Row 1, column 2 has v =
    // 6 and yields 6, 10, 7 and 7, 10, 11.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
        {
            const uint16_t v = uint16_t(4 * r + c);
            const uint16_t cell[6] = {v, uint16_t(v + 4), uint16_t(v + 1), uint16_t(v + 1), uint16_t(v + 4), uint16_t(v + 5)};
            for (uint16_t index : cell)
                *indices++ = index;
        }
}

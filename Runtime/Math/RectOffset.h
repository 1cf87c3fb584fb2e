#pragma once
// Offsets inward from the four edges of a rectangle (a GUI style's border, margin, padding and
// overflow), in whole units. Serialized with "m_Left", "m_Right", "m_Top", "m_Bottom".
#include <cstdint>
#include "Runtime/Core/Utilities/SerializeDeclarations.h"

struct RectOffset
{
    int32_t m_Left = 0;
    int32_t m_Right = 0;
    int32_t m_Top = 0;
    int32_t m_Bottom = 0;

    bool operator==(const RectOffset& o) const { return m_Left == o.m_Left && m_Right == o.m_Right && m_Top == o.m_Top && m_Bottom == o.m_Bottom; }

    DECLARE_SERIALIZE_BLITTABLE(RectOffset)
};

template<class TransferFunction>
void RectOffset::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Left);
    TRANSFER(m_Right);
    TRANSFER(m_Top);
    TRANSFER(m_Bottom);
}

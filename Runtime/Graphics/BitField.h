#pragma once
// The stored form of a layer mask: "BitField" version 2 with one "m_Bits". Version 1 masks with
// layer 5 set meant "every user layer" as well, so reading one sets bits 16 to 31 too.
#include <cstdint>
#include "Runtime/Core/Utilities/SerializeDeclarations.h"
#include "Runtime/Transfer/SerializeMacros.h"

struct BitField
{
    uint32_t m_Bits = 0;

    BitField() = default;
    explicit BitField(uint32_t bits) : m_Bits(bits) {}

    DECLARE_SERIALIZE_NO_PPTR(BitField)
};

template<class TransferFunction>
void BitField::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_Bits, "m_Bits", 0x400001);
    if constexpr (requires { transfer.IsOldVersion(1); })
    {
        if (transfer.IsOldVersion(1) && (m_Bits & 0x20u) != 0)
            m_Bits |= 0xFFFF0000u;
    }
}

#pragma once
// A range of a file that a clip streams from instead of holding it in memory.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Utilities/SerializeDeclarations.h"

struct StreamedResource
{
    core::string m_Source;
    uint64_t m_Offset = 0;
    uint64_t m_Size = 0;

    bool operator==(const StreamedResource& other) const
    {
        return m_Source == other.m_Source && m_Offset == other.m_Offset && m_Size == other.m_Size;
    }

    DECLARE_SERIALIZE_NO_PPTR(StreamedResource)
};

template<class TransferFunction>
void StreamedResource::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Source);
    TRANSFER(m_Offset);
    TRANSFER(m_Size);
}

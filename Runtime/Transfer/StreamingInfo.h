#pragma once
// Names a byte range of a resource stream file holding a payload kept outside the serialized
// file (texture image data, for instance). Stored as offset, size, then the path as a string.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Transfer/SerializeMacros.h"

struct StreamingInfo
{
    uint32_t offset = 0;
    uint32_t size = 0;
    core::string path;

    DECLARE_SERIALIZE_NO_PPTR(StreamingInfo)
};

template<class TransferFunction>
void StreamingInfo::Transfer(TransferFunction& transfer)
{
    TRANSFER(offset);
    TRANSFER(size);
    TRANSFER(path);
}

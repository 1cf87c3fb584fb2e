// libFuzzer target: any bytes unpacked as a crunched texture. Each input is unpacked with the
// arguments its own header describes and with arguments that disagree with it (one face more, a
// wider top level, one level more, no level), so both the reader's checks and the unpacking of
// accepted streams are exercised. What must hold: a refused stream returns null, an accepted one
// returns exactly the full-chain size per face, and nothing reads or writes outside its buffers.
#include <cstddef>
#include <cstdint>
#include "External/CrunchStandIn/CrunchStandIn.h"
#include "Runtime/Image/CrunchDecompression.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"

namespace
{
struct Arguments
{
    int mips;
    int width;
    int height;
    int images;
};

void UnpackWith(const uint8_t* data, size_t size, const Arguments& arguments)
{
    size_t inOut = size;
    TextureFormat format = TextureFormat::DXT5Crunched;
    void* buffer = DecompressCrunchedData(data, inOut, format, arguments.mips, arguments.width, arguments.height, arguments.images,
                                          kMemTempAlloc);
    if (buffer == nullptr)
    {
        FUZZ_CHECK(inOut == size && format == TextureFormat::DXT5Crunched);
        return;
    }
    int64_t chain = CalculateImageFullMipMapSize(arguments.width, arguments.height, format);
    FUZZ_CHECK(int64_t(inOut) == chain * arguments.images);
    TOVAN_FREE(kMemTempAlloc, buffer);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CrunchTextureInfo info = {};
    info.structSize = sizeof(info);
    if (!CrunchGetTextureInfo(data, size, &info))
    {
        UnpackWith(data, size, {1, 4, 4, 1});
        return 0;
    }
    FUZZ_CHECK(info.width >= 1 && info.width <= kCrunchMaxDimension && info.faces >= 1 && info.faces <= kCrunchMaxFaces);
    const Arguments exact = {int(info.levels), int(info.width), int(info.height), int(info.faces)};
    UnpackWith(data, size, exact);
    UnpackWith(data, size, {exact.mips, exact.width, exact.height, exact.images + 1});
    UnpackWith(data, size, {exact.mips, exact.width * 2, exact.height, exact.images});
    UnpackWith(data, size, {exact.mips + 1, exact.width, exact.height, exact.images});
    UnpackWith(data, size, {0, exact.width, exact.height, exact.images});
    return 0;
}

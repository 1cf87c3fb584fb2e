// libFuzzer target: a Texture2DArray, CubemapArray, Cubemap or Texture3D read from arbitrary object
// bytes, through the streamed reader (in either byte order) or the type-tree reader against the
// class's own tree. The first byte picks the class (bits 0-1), the road (bit 2) and the byte order
// (bit 3). Seeds come from the engine's writer and, for the volume, from the independent writer
// (texture3d_seeds.py).
// Whatever the bytes, the read stays inside them, and a texture that accepted its data can be read
// at its last image and level, extracted from and (cubes) smoothed without leaving its pixels.
#include <algorithm>
#include <cstring>
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Graphics/Texture/CubemapArray.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2DArray.h"
#include "Runtime/Graphics/Texture/Texture3D.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Transfer/SafeBinaryRead.h"
#include "Runtime/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Transfer/Transfer.h"

using fuzzsupport::FuzzInput;

namespace
{
enum FuzzedKind
{
    kFuzz2DArray = 0,
    kFuzzCubeArray = 1,
    kFuzzCube = 2,
    kFuzzVolume = 3,
    kFuzzKindCount = 4,
};

Texture* NewKindObject(int kind)
{
    if (kind == kFuzz2DArray)
        return NewObject<Texture2DArray>();
    if (kind == kFuzzCubeArray)
        return NewObject<CubemapArray>();
    if (kind == kFuzzVolume)
        return NewObject<Texture3D>();
    return NewObject<Cubemap>();
}

const TypeTree& KindTree(int kind)
{
    static TypeTree* s_Trees[kFuzzKindCount] = {};
    if (s_Trees[kind] == nullptr)
    {
        s_Trees[kind] = new TypeTree();
        Texture* sample = NewKindObject(kind);
        GenerateObjectTypeTree(*sample, *s_Trees[kind]);
        DestroySingleObject(sample);
    }
    return *s_Trees[kind];
}

void EnsureKindEnvironment()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    testclasses::EnsureObjectModel();
    CreateGraphicsCapsInstance();
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.maxTextureSize = 16384;
    caps.npotSupport = 2;
    caps.maxTextureArraySlices = 2048;
    caps.shaderCaps |= 0x400u | 0x2000u;
    caps.has3DTextures = true;
    for (int kind = 0; kind < kFuzzKindCount; ++kind)
        KindTree(kind);
}

void ReadKindStreamed(Texture& target, const dynamic_array<uint8_t>& bytes, bool otherByteOrder)
{
    ByteArrayCacheReader source(bytes);
    StreamedBinaryRead transfer(kIgnoreHierarchyLinks, target.GetMemoryLabel(), otherByteOrder);
    transfer.GetCachedReader().InitRead(source, 0, bytes.size());
    target.TransferStreamedRead(transfer);
    (void)transfer.GetCachedReader().End();
}

void ReadKindWithTree(Texture& target, int kind, const dynamic_array<uint8_t>& bytes, bool otherByteOrder)
{
    SafeBinaryRead transfer;
    const TransferInstructionFlags flags = kIgnoreHierarchyLinks | (otherByteOrder ? TransferInstructionFlags(kSwapEndianess) : 0);
    CachedReader& reader = transfer.Init(KindTree(kind).Root(), 0, bytes.size(), flags, target.GetMemoryLabel());
    ByteArrayCacheReader source(bytes);
    reader.InitRead(source, 0, bytes.size());
    target.Reset();
    transfer.ReadObject(target);
    (void)transfer.End();
}

// Touches the last image at its last level and the first at level 0.
void ExerciseKind(Texture& texture, int kind)
{
    ColorRGBA32 colors[16];
    Image destination(5, 3, TextureFormat::RGBA32);
    if (kind == kFuzz2DArray)
    {
        Texture2DArray& array = static_cast<Texture2DArray&>(texture);
        if (array.GetPixelData() == nullptr)
            return;
        // A level larger than the buffer is refused by the buffer-size check.
        (void)array.GetPixels32(16, colors, array.GetDepth() - 1, array.GetMipmapCount() - 1);
        (void)array.ExtractImage(destination, kImageBlitBilinear, true, 0);
    }
    else if (kind == kFuzzCubeArray)
    {
        CubemapArray& array = static_cast<CubemapArray&>(texture);
        if (array.GetPixelData() == nullptr)
            return;
        (void)array.GetPixels32(16, colors, 5, array.GetCubemapCount() - 1, array.GetMipmapCount() - 1);
        (void)array.ExtractImage(destination, kImageBlitBilinear, true, 0);
    }
    else if (kind == kFuzzVolume)
    {
        Texture3D& volume = static_cast<Texture3D&>(texture);
        if (volume.GetPixelData() == nullptr)
            return;
        // The last level lies at the end of the chain the description promised.
        (void)volume.GetPixels32(16, colors, volume.GetMipmapCount() - 1);
        (void)volume.ExtractImage(destination, kImageBlitBilinear, false, 0);
        volume.RebuildMipMap();
    }
    else
    {
        Cubemap& cube = static_cast<Cubemap&>(texture);
        const SharedTextureData* record = cube.GetTextureData();
        if (record == nullptr || record->data.empty())
            return;
        FUZZ_CHECK(record->imageCount == 6 && record->width == record->height);
        (void)cube.ExtractImage(destination, kImageBlitBilinear, true, 5);
        cube.SmoothEdges(2);
    }
}

void WriteKindSeeds(const char* folder)
{
    EnsureKindEnvironment();
    for (int kind = 0; kind < kFuzzKindCount; ++kind)
    {
        Texture* texture = NewKindObject(kind);
        bool made = false;
        if (kind == kFuzz2DArray)
            made = static_cast<Texture2DArray*>(texture)->InitTexture(8, 4, 3, TextureFormat::RGBA32, true);
        else if (kind == kFuzzCubeArray)
            made = static_cast<CubemapArray*>(texture)->InitTexture(4, 4, 2, TextureFormat::Alpha8, true);
        else if (kind == kFuzzVolume)
            made = static_cast<Texture3D*>(texture)->InitTexture(8, 4, 2, TextureFormat::RGBA32, true);
        else
            made = static_cast<Cubemap*>(texture)->InitTexture(4, 4, TextureFormat::RGBA32, kTextureCreateMipMaps, 6, -1);
        FUZZ_CHECK(made);
        for (bool bigEndian : {false, true})
        {
            dynamic_array<uint8_t> bytes(kMemTempAlloc);
            ByteArrayCacheWriter target(bytes);
            StreamedBinaryWrite transfer(kIgnoreHierarchyLinks, bigEndian);
            transfer.GetCachedWriter().InitWrite(target);
            texture->TransferStreamedWrite(transfer);
            FUZZ_CHECK(transfer.GetCachedWriter().CompleteWriting());
            for (uint8_t road : {0, 4})
            {
                std::string seed(1, char(kind | road | (bigEndian ? 8 : 0)));
                seed.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
                fuzzsupport::WriteSeed(folder, std::string("kind") + char('0' + kind) + (bigEndian ? "-big" : "") + (road ? "-tree" : ""), seed);
            }
        }
        DestroySingleObject(texture);
    }
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteKindSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EnsureKindEnvironment();
    FuzzInput input(data, size);
    const uint8_t choice = input.Byte();
    const int kind = choice & 3;
    // Exactly the object's bytes: the sanitizer sees any read past them.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_uninitialized(input.Size());
    if (input.Size() != 0)
        memcpy(bytes.data(), input.Data(), input.Size());
    Texture* texture = NewKindObject(kind);
    if ((choice & 4) != 0)
        ReadKindWithTree(*texture, kind, bytes, (choice & 8) != 0);
    else
        ReadKindStreamed(*texture, bytes, (choice & 8) != 0);
    ExerciseKind(*texture, kind);
    DestroySingleObject(texture);
    return 0;
}

// libFuzzer target: a Texture2D read from arbitrary object bytes, through the streamed reader (in
// either byte order) or the type-tree reader against the class's own tree. The first byte picks
// the road. Whatever the bytes, the read stays inside them, and a texture that accepted its data
// can be extracted from without reading outside its pixels.
#include <cstring>
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/Fuzz/ObjectReadFuzzSupport.h"
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Transfer/SafeBinaryRead.h"
#include "Runtime/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Transfer/Transfer.h"

using fuzzsupport::FuzzInput;

namespace
{
const TypeTree& Texture2DTree()
{
    static TypeTree* s_Tree = nullptr;
    if (s_Tree == nullptr)
    {
        testclasses::EnsureObjectModel();
        CreateGraphicsCapsInstance();
        GetGraphicsCaps().maxTextureSize = 16384;
        GetGraphicsCaps().npotSupport = 2;
        s_Tree = fuzzsupport::NewOwnTypeTree<Texture2D>();
    }
    return *s_Tree;
}

void WriteSeeds(const char* folder)
{
    Texture2DTree();
    struct Sample { const char* name; int width, height; TextureFormat format; bool mips; };
    const Sample samples[] = {
        {"rgba32-mips", 8, 4, TextureFormat::RGBA32, true},
        {"alpha8", 5, 3, TextureFormat::Alpha8, false},
        {"dxt1-mips", 8, 8, TextureFormat::DXT1, true},
        {"rgb16", 2, 2, TextureFormat::RGB16, false},
    };
    for (const Sample& s : samples)
    {
        Texture2D* texture = NewObject<Texture2D>();
        FUZZ_CHECK(texture->InitTexture(s.width, s.height, s.format, s.mips ? kTextureCreateMipMaps : 0, 1, -1));
        fuzzsupport::WriteObjectSeeds(folder, s.name, *texture);
        DestroySingleObject(texture);
    }
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Texture2DTree();
    FuzzInput input(data, size);
    const uint8_t choice = input.Byte();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    fuzzsupport::TakeRestExactly(input, bytes);
    Texture2D* texture = NewObject<Texture2D>();
    if ((choice & 1) != 0)
    {
        texture->Reset();
        fuzzsupport::ReadObjectWithTree(*texture, Texture2DTree(), bytes, kIgnoreHierarchyLinks, (choice & 2) != 0);
    }
    else
        fuzzsupport::ReadObjectStreamed(*texture, bytes, kIgnoreHierarchyLinks, (choice & 2) != 0);
    const SharedTextureData* record = texture->GetTextureData();
    if (record != nullptr && !record->data.empty())
    {
        Image destination(7, 5, TextureFormat::RGBA32);
        (void)texture->ExtractImage(destination, kImageBlitBilinear, true, 0);
    }
    DestroySingleObject(texture);
    return 0;
}

// libFuzzer target: a procedural texture read from arbitrary object bytes, through the type-tree
// reader against the class's own tree or the streamed reader, in either byte order, and awakened
// as a load does or not (the first byte picks: bit 0 the tree, bit 1 the other byte order, bit 3
// the awakening). Whatever the bytes, the read stays inside them, and an awakened texture shows
// its stored image (or its placeholder) without computing anything from unchecked stored counts.
#include <string>
#include "Modules/Substance/Assets/ProceduralTexture.h"
#include "Runtime/Testing/Fuzz/ObjectReadFuzzSupport.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"

using fuzzsupport::FuzzInput;

namespace
{
const TypeTree& ProceduralTextureTree()
{
    static TypeTree* s_Tree = nullptr;
    if (s_Tree == nullptr)
    {
        rendertest::EnsureRendererEnvironment();
        testclasses::EnsureObjectModel();
        s_Tree = fuzzsupport::NewOwnTypeTree<ProceduralTexture>();
    }
    return *s_Tree;
}

void WriteSeeds(const char* folder)
{
    ProceduralTextureTree();
    ProceduralTexture* empty = NewObject<ProceduralTexture>();
    fuzzsupport::WriteObjectSeeds(folder, "empty", *empty, 8);
    DestroySingleObject(empty);

    ProceduralTexture* baked = NewObject<ProceduralTexture>();
    std::string pixels(4 * 4 * 4 + 2 * 2 * 4 + 4, '\x40');
    baked->SetBakedData(reinterpret_cast<const uint8_t*>(pixels.data()), pixels.size(), TextureParameters{4, 4, 3, 4});
    fuzzsupport::WriteObjectSeeds(folder, "baked", *baked, 8);
    DestroySingleObject(baked);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ProceduralTextureTree();
    FuzzInput input(data, size);
    ProceduralTexture* texture = NewObject<ProceduralTexture>();
    const uint8_t choice = fuzzsupport::ReadObjectByChoice(*texture, ProceduralTextureTree(), input);
    if ((choice & 8) != 0)
        texture->AwakeFromLoad(kDefaultAwakeFromLoad);
    DestroySingleObject(texture);
    return 0;
}

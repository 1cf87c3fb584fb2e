// libFuzzer target: a RenderTexture or CustomRenderTexture read from arbitrary object bytes,
// through the streamed reader (in either byte order) or the type-tree reader against the class's
// own tree, then awakened. The first byte picks the class (bit 0), the road (bit 1) and the byte
// order (bit 2). Whatever the bytes, the read stays inside them and the awakening leaves a
// description the device may be asked to create.
#include <cstring>
#include "Runtime/Graphics/Texture/CustomRenderTexture.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Transfer/SafeBinaryRead.h"
#include "Runtime/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Transfer/Transfer.h"

using fuzzsupport::FuzzInput;

namespace
{
RenderTexture* NewKindObject(bool custom)
{
    if (custom)
        return NewObject<CustomRenderTexture>();
    return NewObject<RenderTexture>();
}

// Builds each class's tree on first use from a throwaway object and keeps it for the life of the
// process, so the returned reference stays valid. The bool is the index: false is 0, true is 1.
const TypeTree& KindTree(bool custom)
{
    static TypeTree* s_Trees[2] = {};
    if (s_Trees[custom] == nullptr)
    {
        s_Trees[custom] = new TypeTree();
        RenderTexture* sample = NewKindObject(custom);
        GenerateObjectTypeTree(*sample, *s_Trees[custom]);
        DestroySingleObject(sample);
    }
    return *s_Trees[custom];
}

// Runs its steps once, though libFuzzer calls the entry point many times in one process. The trees
// come last because building them creates objects.
void EnsureEnvironment()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    testclasses::EnsureObjectModel();
    CreateGraphicsCapsInstance();
    KindTree(false);
    KindTree(true);
}

// The result of End is dropped: bytes that are too short or too long are no finding in themselves,
// and the caller checks the object as the read left it.
void ReadStreamed(RenderTexture& target, const dynamic_array<uint8_t>& bytes, bool otherByteOrder)
{
    ByteArrayCacheReader source(bytes);
    StreamedBinaryRead transfer(kIgnoreHierarchyLinks, target.GetMemoryLabel(), otherByteOrder);
    transfer.GetCachedReader().InitRead(source, 0, bytes.size());
    target.TransferStreamedRead(transfer);
    (void)transfer.GetCachedReader().End();
}

void ReadWithTree(RenderTexture& target, bool custom, const dynamic_array<uint8_t>& bytes, bool otherByteOrder)
{
    SafeBinaryRead transfer;
    // The streamed reader takes the byte order as a constructor argument; here it travels as a
    // flag.
    const TransferInstructionFlags flags = kIgnoreHierarchyLinks | (otherByteOrder ? TransferInstructionFlags(kSwapEndianess) : 0);
    // Init hands out the reader, which must be attached to the bytes before ReadObject pulls from
    // it.
    CachedReader& reader = transfer.Init(KindTree(custom).Root(), 0, bytes.size(), flags, target.GetMemoryLabel());
    ByteArrayCacheReader source(bytes);
    reader.InitRead(source, 0, bytes.size());
    // Resets the object's fields before the tree-driven read; the streamed road makes no such
    // call.
    target.Reset();
    transfer.ReadObject(target);
    (void)transfer.End();
}

void WriteSeeds(const char* folder)
{
    EnsureEnvironment();
    for (bool custom : {false, true})
    {
        RenderTexture* texture = NewKindObject(custom);
        texture->SetDimension(kTexDim3D);
        texture->SetVolumeDepth(4);
        if (custom)
        {
            UpdateZoneInfo zones[3];
            zones[1].needSwap = true;
            // The cast is valid because NewKindObject made a CustomRenderTexture for this same
            // flag. The three zones give the custom seeds a non-empty array.
            static_cast<CustomRenderTexture*>(texture)->SetUpdateZones(zones, 3);
        }
        for (bool bigEndian : {false, true})
        {
            dynamic_array<uint8_t> bytes(kMemTempAlloc);
            ByteArrayCacheWriter target(bytes);
            StreamedBinaryWrite transfer(kIgnoreHierarchyLinks, bigEndian);
            transfer.GetCachedWriter().InitWrite(target);
            texture->TransferStreamedWrite(transfer);
            FUZZ_CHECK(transfer.GetCachedWriter().CompleteWriting());
            // The road is already the value of bit 1, so it can be or-ed in without a shift.
            for (uint8_t road : {0, 2})
            {
                // A custom texture in big-endian form for the tree road gets 1 | 2 | 4 = 7 and the
                // name "custom-big-tree"; a plain little-endian one for the streamed road gets 0
                // and "plain". Bit 2 means the other byte order to the readers, which fits
                // big-endian seeds on a little-endian host.
                std::string seed(1, char(int(custom) | road | (bigEndian ? 4 : 0)));
                seed.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
                fuzzsupport::WriteSeed(folder, std::string(custom ? "custom" : "plain") + (bigEndian ? "-big" : "") + (road ? "-tree" : ""), seed);
            }
        }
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
    EnsureEnvironment();
    FuzzInput input(data, size);
    const uint8_t choice = input.Byte();
    const bool custom = (choice & 1) != 0;
    // Exactly the object's bytes: the sanitizer sees any read past them.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_uninitialized(input.Size());
    // An empty rest skips the copy, since memcpy requires valid pointers even for zero bytes.
    if (input.Size() != 0)
        memcpy(bytes.data(), input.Data(), input.Size());
    RenderTexture* texture = NewKindObject(custom);
    // A choice of 6 has bit 0 clear and bits 1 and 2 set: a plain RenderTexture, read with the
    // tree in the other byte order.
    if ((choice & 2) != 0)
        ReadWithTree(*texture, custom, bytes, (choice & 4) != 0);
    else
        ReadStreamed(*texture, bytes, (choice & 4) != 0);
    // No read result is consulted, so the checks below must hold for rejected bytes too, once
    // these two calls have run.
    texture->CheckConsistency();
    texture->AwakeFromLoad(kDefaultAwakeFromLoad);
    FUZZ_CHECK(texture->GetWidth() >= 1 && texture->GetHeight() >= 1 && texture->GetVolumeDepth() >= 1);
    // Relies on the enum placing the accepted dimensions between kTexDim2D and kTexDimCubeArray.
    FUZZ_CHECK(texture->GetDimension() >= kTexDim2D && texture->GetDimension() <= kTexDimCubeArray);
    (void)texture->GetImageCountPerLevel();
    DestroySingleObject(texture);
    return 0;
}

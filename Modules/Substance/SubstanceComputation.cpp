// One computation of a request block on the worker: outputs served from the cache, the memory
// budget, the input and output pushes with their hints, the start; and the image inputs the
// engine asks for while it computes.
#include <cstring>
#include "Modules/Substance/Assets/ProceduralMaterialData.h"
#include "Modules/Substance/Assets/SubstanceEngineHandle.h"
#include "Modules/Substance/Cache/ProceduralOutputCache.h"
#include "Modules/Substance/Scripting/SubstanceNumbers.h"
#include "Modules/Substance/SubstanceSystem.h"
#include "Runtime/Core/Encoding/UnicodeConversion.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// Takes a request block from cached outputs to a finished computation in the kit. StartComputation
// pushes inputs then outputs as values, pushes both again as hints, and starts the kit, which
// calls back for image pixels and finished outputs. The passes share two results: toCompute, the
// outputs that altered inputs affect, and pushed, which tells whether there is a reason to start.
// The order matters, because ApplyOutputs filters by what ApplyInputs collected, and the hint pass
// clears the input flags that the value pass reads.
constexpr int32_t kInputTypeImage = 5;
constexpr int32_t kInputTypeString = 6;
constexpr uint32_t kPushValue = 0;

// With fixed size and seed these two inputs are never pushed as values, though a dirty one still
// marks the outputs it affects.
bool IsSpecialInput(const ProceduralMaterialData& block, const SubstanceInput& input)
{
    return (block.m_Flags & kMaterialFixedSizeAndSeed) != 0 && (input.name == "$outputsize" || input.name == "$randomseed");
}

// The text as code points with a terminating 0; an invalid text gives the empty one.
SubstanceTextBuffer* ToCodePoints(const core::string& text)
{
    SubstanceTextBuffer* buffer = SubstanceTextBuffer::Create();
    dynamic_array<uint32_t>& points = buffer->CodePoints();
    // UTF-8 uses at least one byte per code point, so the byte count plus the terminator is enough
    // room. A two-byte "é" reserves three entries and is cut below to two: the point and the 0.
    points.resize_uninitialized(text.size() + 1);
    const uint8_t* source = reinterpret_cast<const uint8_t*>(text.data());
    uint32_t* target = points.data();
    if (ConvertUTF8ToUTF32(source, source + text.size(), target, points.data() + text.size()) != kConversionOK)
        target = points.data();
    *target = 0;
    points.resize_uninitialized(size_t(target - points.data()) + 1);
    return buffer;
}

// The formats an image input may ask for: the image read from the texture and the bytes per
// pixel handed to the engine (bit 0x10: 16-bit components).
bool TextureInputLayout(uint8_t format, TextureFormat& imageFormat, uint32_t& bytesPerPixel)
{
    switch (format)
    {
        case 0: imageFormat = TextureFormat::RGBA32; bytesPerPixel = 4; return true;
        case 16: imageFormat = TextureFormat::RGBA32; bytesPerPixel = 8; return true;
        case 8: imageFormat = TextureFormat::RGB24; bytesPerPixel = 3; return true;
        case 24: imageFormat = TextureFormat::RGB24; bytesPerPixel = 6; return true;
        // Grey has no image format of its own here: three bytes per pixel are read from the
        // texture and one is handed over, or two for format 28.
        case 12: imageFormat = TextureFormat::RGB24; bytesPerPixel = 1; return true;
        case 28: imageFormat = TextureFormat::RGB24; bytesPerPixel = 2; return true;
        // The output arguments keep their earlier values, so the caller must test the result
        // before using them.
        default: return false;
    }
}
} // namespace

bool SubstanceSystem::StartComputation(ProceduralMaterialData& block)
{
    // Generate emptied currentOutputs beforehand, so true with a broken material delivers nothing
    // and simply ends the generation.
    if (block.m_Flags & kMaterialBroken)
        return true;
    SubstanceKitHandle* handle = block.GetKitHandle();
    if (handle == nullptr)
        return false;
    // Outputs found in the cache are delivered as they are and left out of the computation.
    SubstanceOutputMap cached;
    SubstanceStableIdSet fromCache;
    const bool allCached = LoadOutputsFromCache(block, cached, fromCache);
    // Takes over the cached images' buffers and leaves cached empty; images computed later join
    // them in the same map.
    SetCurrentOutputs(cached);
    if (allCached)
    {
        // Nothing is pushed or started, so the hint pass that otherwise clears the dirty flags
        // does not run.
        block.SetAllInputsDirty(false);
        return true;
    }
    // Has to precede the first push, because applying a budget calls kit.start on this same
    // handle.
    AcquireBudget(*block.engineHandle);
    // Read before the flag is cleared, so the full push asked for applies to this computation
    // alone.
    const bool everyInputDirty = (block.m_Flags & kMaterialPushAllInputs) != 0;
    block.m_Flags &= ~kMaterialPushAllInputs;
    const bool readable = (block.m_Flags & kMaterialReadable) != 0;

    SubstanceStableIdSet toCompute;
    bool pushed = false;
    // Values go first, and inputs before outputs, since this call fills toCompute with the outputs
    // that the altered inputs affect.
    ApplyInputs(block, pushed, false, toCompute);
    // Here outputs are asked for even if no input that affects them has changed.
    if (readable || everyInputDirty)
        for (const ProceduralOutputInfo& output : block.outputs)
            toCompute.insert(output.StableId());
    ApplyOutputs(block, pushed, false, toCompute, fromCache);
    ApplyInputs(block, pushed, true, toCompute);
    ApplyOutputs(block, pushed, true, toCompute, fromCache);
    // Comes after the last ApplyOutputs, which resets pushed to false when it finds no output to
    // compute.
    pushed |= readable || everyInputDirty;

    SubstanceKitFunctions& kit = GetSubstanceKitFunctions();
    if (!readable && !pushed)
    {
        // The push is closed although nothing starts, as after a start. False tells Generate to
        // queue no images.
        kit.closePush(handle);
        return false;
    }
    const SubstanceKitStatus status = kit.start(handle, 0);
    if (status != kSubstanceKitOk)
        ReportError("Failed to start substance computation", block.ownerId, int32_t(status));
    kit.closePush(handle);
    // Relies on the output callbacks having filled currentOutputs during the start; fromCache
    // tells which outputs came from the cache.
    WriteOutputCache(block, currentOutputs, fromCache);
    return true;
}

// Runs twice per computation. The value pass pushes data and collects the affected outputs; the
// hint pass announces altered or cached inputs without data and then clears their flags.
void SubstanceSystem::ApplyInputs(ProceduralMaterialData& block, bool& pushed, bool hintPass, SubstanceStableIdSet& toCompute)
{
    SubstanceKitFunctions& kit = GetSubstanceKitFunctions();
    SubstanceKitHandle* handle = block.GetKitHandle();
    size_t imageSlot = 0;
    for (SubstanceInput& input : block.m_Inputs)
    {
        const bool image = input.internalType == kInputTypeImage;
        const size_t slot = imageSlot;
        // Counted before any skip, because textureInputs holds one slot per image input: with
        // float, image, float, image the two images must find slots 0 and 1 whatever their flags.
        imageSlot += image ? 1 : 0;
        const bool special = IsSpecialInput(block, input);
        const bool dirty = (input.flags & kInputDirty) != 0;
        // Set even for a special input whose value is not pushed below.
        pushed |= dirty;
        if (special && !dirty)
            continue;
        if (hintPass)
        {
            if (input.flags & (kInputAltered | kInputCached))
            {
                // An input that refuses hints is not announced, but it still counts as pushed and
                // loses its altered flag.
                if ((input.flags & kInputNeverHint) == 0)
                {
                    const SubstanceKitStatus status = kit.pushInput(handle, kSubstanceKitPushHintOnly, input.internalIndex, uint32_t(input.internalType), nullptr, nullptr);
                    if (status != kSubstanceKitOk)
                        ReportError("Failed to apply substance input as hint", block.ownerId, int32_t(status));
                }
                pushed = true;
                input.flags &= ~kInputAltered;
            }
            // Dirty flags fall in this pass and not in the value pass, since both passes read
            // them.
            if (dirty)
                input.flags &= ~kInputDirty;
            continue;
        }
        // Unchanged values are left out, but image inputs go on regardless of their flags, and so
        // do the outputs they affect.
        if ((input.flags & (kInputAltered | kInputDirty)) == 0 && !image)
            continue;
        if (!special)
        {
            // Stays null when the slot is missing or the type is unsupported, which skips the push
            // below.
            const void* value = nullptr;
            float floats[4];
            int32_t integers[4];
            switch (input.internalType)
            {
                case 0: case 1: case 2: case 3:
                    // All four components are copied whatever the input's width.
                    memcpy(floats, input.value.scalar, sizeof(floats));
                    value = floats;
                    break;
                case 4: case 8: case 9: case 10:
                    // Values are stored as floats even for integer inputs; the conversion
                    // saturates, so a number beyond the int32 range becomes the nearest limit.
                    for (int c = 0; c < 4; ++c)
                        integers[c] = SaturatingFloatToInt32(input.value.scalar[c]);
                    value = integers;
                    break;
                case kInputTypeImage:
                    if (slot < block.textureInputs.size())
                        value = &block.textureInputs[slot].descriptor;
                    else
                        ReportError("Failed to apply substance input image", block.ownerId, 0);
                    break;
                case kInputTypeString:
                    // The buffer of an earlier push is released before its pointer is replaced, or
                    // it would leak. The new one stays with the input, so the text outlives this
                    // call.
                    if (input.textBuffer != nullptr)
                        input.textBuffer->Release();
                    input.textBuffer = ToCodePoints(input.value.stringvalue);
                    value = input.textBuffer->CodePoints().data();
                    break;
                default:
                    ReportError("Unsupported substance input type", block.ownerId, 0);
                    break;
            }
            if (value != nullptr && kit.pushInput(handle, kPushValue, input.internalIndex, uint32_t(input.internalType), value, nullptr) != kSubstanceKitOk)
                ReportError("Failed to apply substance input", block.ownerId, 0);
        }
        // Also reached when a push failed or a special input was left out, so the affected outputs
        // are still asked for.
        for (uint32_t uid : input.alteredTexturesUID)
            toCompute.insert(uid);
    }
}

void SubstanceSystem::ApplyOutputs(ProceduralMaterialData& block, bool& pushed, bool hintPass, SubstanceStableIdSet& toCompute,
                                   const SubstanceStableIdSet& fromCache)
{
    // An output with a texture but no image yet has to be computed even if no input changed, so it
    // counts as a reason to start.
    if (!hintPass)
        for (const ProceduralOutputInfo& output : block.outputs)
            if (output.textureInstanceId != 0 && !output.hasImage)
            {
                toCompute.insert(output.StableId());
                pushed = true;
            }
    // Rebuilt in each pass so that OnOutputCompleted finds only outputs of this request. It holds
    // pointers into block.outputs, which must not be resized while the computation runs.
    outputsByUid.clear();
    dynamic_array<uint32_t> list(kMemTempAlloc);
    for (ProceduralOutputInfo& output : block.outputs)
    {
        if (output.textureInstanceId == 0 || toCompute.count(output.StableId()) == 0 || fromCache.count(output.StableId()) != 0)
            continue;
        // The map and the kit's list use the linked uid, while toCompute and fromCache use the
        // stable id; mixing the two would lose outputs.
        outputsByUid[output.LinkedUid()] = &output;
        list.push_back(output.LinkedUid());
    }
    if (list.empty())
    {
        // With no output to compute the changed inputs are no reason to start, so both results are
        // reset.
        toCompute.clear();
        pushed = false;
        return;
    }
    const uint32_t flags = hintPass ? kSubstanceKitOutputsHintPass : kSubstanceKitOutputsValuePass;
    const SubstanceKitStatus status = GetSubstanceKitFunctions().pushOutputs(block.GetKitHandle(), flags, list.data(), uint32_t(list.size()), nullptr);
    if (status != kSubstanceKitOk)
        ReportError("Failed to apply substance texture outputs", block.ownerId, int32_t(status));
}

// Runs inside the computation, from the kit's callback. It prepares the slot's buffers for the
// requested size and format, then fills them from the texture or with zeros.
void SubstanceSystem::ApplyTextureInput(ProceduralMaterialData& block, uint32_t engineIndex, const SubstanceKitTextureInput& request)
{
    const SubstanceInput* input = nullptr;
    size_t slotIndex = 0;
    for (const SubstanceInput& candidate : block.m_Inputs)
    {
        if (candidate.internalIndex == engineIndex)
        {
            input = &candidate;
            break;
        }
        // Counts the image inputs before the match, the same numbering ApplyInputs uses for the
        // slots.
        slotIndex += candidate.internalType == kInputTypeImage ? 1 : 0;
    }
    if (input == nullptr || block.textureInputs.size() < slotIndex + 1)
    {
        ReportError("Failed to push Substance texture input : unexpected error", block.ownerId, 0);
        return;
    }
    const uint8_t format = request.format[0];
    TextureFormat imageFormat = TextureFormat::RGBA32;
    uint32_t bytesPerPixel = 0;
    if (!TextureInputLayout(format, imageFormat, bytesPerPixel))
    {
        ErrorStringFormat("Failed to push Substance texture input : unsupported format %d for input %s", int(format), input->name.c_str());
        return;
    }
    const bool sixteenBits = (format & kSubstanceKitPixelSixteenBits) != 0;
    // Compared with the whole mask, because a colour format may have some of the grey bits set.
    const bool grey = (format & kSubstanceKitPixelGrey) == kSubstanceKitPixelGrey;
    TextureInputSlot& slot = block.textureInputs[slotIndex];
    // With the same size and formats the buffers from an earlier request are kept and only their
    // content is written again.
    const bool reusable = request.width32 == slot.descriptor.width32 && request.height32 == slot.descriptor.height32 && format == slot.descriptor.format[0]
                          && slot.image != nullptr && slot.image->GetFormat() == imageFormat;
    if (!reusable)
    {
        const uint8_t mipCount = request.format[1];
        memcpy(&slot.descriptor, &request, 16);
        slot.descriptor.width32 = request.width32;
        slot.descriptor.height32 = request.height32;
        memcpy(slot.descriptor.format, request.format, sizeof(slot.descriptor.format));
        slot.descriptor.width = uint16_t(request.width32);
        slot.descriptor.height = uint16_t(request.height32);
        slot.descriptor.pixelFormat = format;
        slot.descriptor.channelOrder = 0;
        slot.descriptor.mipCount = mipCount;
        Image& image = slot.GetOrCreateImage();
        image.ReformatImage(int(request.width32), int(request.height32), imageFormat);
        slot.SetWidenedBuffer(nullptr);
        // Points at the 8-bit image until a 16-bit format replaces it with the widened buffer
        // below.
        slot.descriptor.buffer = image.GetImageData();
        if (sixteenBits)
        {
            // The cast comes first so that the product is formed in size_t. Format 16 at 256 x 256
            // needs 256 * 256 * 8 = 524288 bytes.
            const size_t bytes = size_t(request.width32) * request.height32 * bytesPerPixel;
            void* widened = AllocateMemory(bytes, 16, kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
            if (widened == nullptr)
            {
                ReportError("Could not allocate memory for textureInput.buffer (ApplyTextureInput)", block.ownerId, 0);
                return;
            }
            slot.SetWidenedBuffer(widened);
            slot.descriptor.buffer = widened;
        }
    }
    if (slot.textureId != 0)
    {
        // Blocks the worker until the main thread has filled the image, so the conversion after it
        // works on complete pixels.
        RequestTextureInput(block.ownerId, slot.textureId, slot.image);
        slot.ConvertImage(grey, sixteenBits, bytesPerPixel);
    }
    else
    {
        // An input without a texture reads as an all-zero image.
        if (slot.image != nullptr && slot.image->GetImageData() != nullptr)
            memset(slot.image->GetImageData(), 0, size_t(CalculateImageSize(slot.image->GetWidth(), slot.image->GetHeight(), slot.image->GetFormat())));
        // Cleared as well because a 16-bit request reads this buffer and not the image.
        if (slot.widenedBuffer != nullptr)
            memset(slot.widenedBuffer, 0, size_t(request.width32) * request.height32 * bytesPerPixel);
    }
    // Lets ClearHandleInputCaches find this material later and free the images kept in its slots.
    RegisterHandleMaterial(block.GetKitHandle(), block.ownerId);
}

// Queues the registration instead of writing handleMaterials here, so that the map is changed by
// the thread that runs the main queue.
void SubstanceSystem::RegisterHandleMaterial(SubstanceKitHandle* handle, int32_t materialId)
{
    LockMainQueue();
    PushToMainThread(SubstanceCommand{kCmdRegisterHandleMaterial, uint64_t(uintptr_t(handle)), uint64_t(uint32_t(materialId))}, false);
    UnlockMainQueue();
}

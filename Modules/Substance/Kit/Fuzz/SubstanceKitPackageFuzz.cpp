// libFuzzer target: arbitrary bytes pushed to the kit's linker as a package and handed to its
// engine as a linked blob. Whatever links is made into a handle whose inputs are listed and whose
// outputs are computed at 4 x 4.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "Modules/Substance/Kit/SubstanceKit.h"

namespace
{
void* FuzzMalloc(size_t bytes, size_t alignment) { return aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment); }
void FuzzFree(void* block) { free(block); }
void TakeOutput(SubstanceKitHandle* handle, uint32_t index, void*)
{
    SubstanceKitOutputDesc description{};
    SubstanceKitImage image{};
    if (substanceKitHandleGetOutputDesc(handle, index, &description) == kSubstanceKitOk
        && substanceKitHandleGetOutputs(handle, kSubstanceKitGetOutputByUid, description.uid, 1, &image) == kSubstanceKitOk)
        FuzzFree(image.buffer);
}

SubstanceKitContext* Context()
{
    static SubstanceKitContext* s_Context = nullptr;
    if (s_Context == nullptr)
    {
        substanceKitContextInit(&s_Context, nullptr, 0x10005, 0);
        substanceKitContextSetCallback(s_Context, kSubstanceKitCallbackMalloc, reinterpret_cast<void*>(&FuzzMalloc));
        substanceKitContextSetCallback(s_Context, kSubstanceKitCallbackFree, reinterpret_cast<void*>(&FuzzFree));
        substanceKitContextSetCallback(s_Context, kSubstanceKitCallbackOutputCompleted, reinterpret_cast<void*>(&TakeOutput));
    }
    return s_Context;
}

void Exercise(const void* blob, size_t size)
{
    // Size 0 asks the kit to reuse a blob it made itself, whose header it trusts: not outside bytes.
    SubstanceKitHandle* handle = nullptr;
    if (size == 0 || substanceHandleInit(&handle, Context(), blob, size, nullptr) != kSubstanceKitOk)
        return;
    SubstanceKitInputDesc input{};
    for (uint32_t i = 0; SubstanceInputDesc(handle, i, &input) == kSubstanceKitOk; ++i)
    {
        const int32_t small[4] = {2, 2, 0, 0};
        if (strcmp(input.identifier, "$outputsize") == 0)
            substanceKitHandlePushInput(handle, 0, i, input.type, small, nullptr);
    }
    uint32_t uids[64];
    uint32_t count = 0;
    SubstanceKitOutputDesc output{};
    for (uint32_t i = 0; count < 64 && substanceKitHandleGetOutputDesc(handle, i, &output) == kSubstanceKitOk; ++i)
        uids[count++] = output.uid;
    substanceKitHandlePushOutputs(handle, kSubstanceKitOutputsValuePass, uids, count, nullptr);
    substanceKitHandleStart(handle, 0);
    substanceKitHandleRelease(handle);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Exercise(data, size);
    SubstanceKitLinkerContext* linker = nullptr;
    SubstanceKitLinkerHandle* handle = nullptr;
    substanceKitLinkerContextInit(&linker, 0x10001, 19);
    substanceKitLinkerHandleInit(&handle, linker);
    if (substanceLinkerHandlePushAssemblyMemory(handle, data, size) == kSubstanceKitOk)
    {
        // Every output of the first graph, as a material of it would select them.
        for (uint32_t uid = 1; uid < 4096; ++uid)
            substanceLinkerHandleSelectOutputs(handle, kSubstanceKitSelectOutput, uid);
        const void* blob = nullptr;
        size_t blobSize = 0;
        if (substanceLinkerHandleLink(handle, &blob, &blobSize) == kSubstanceKitOk)
            Exercise(blob, blobSize);
    }
    substanceKitLinkerHandleRelease(handle);
    substanceKitLinkerContextRelease(linker);
    return 0;
}

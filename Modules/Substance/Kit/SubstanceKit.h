#pragma once
// The procedural texture kit: a small engine that runs packaged texture graphs and a linker that
// merges graphs of several packages into one linked blob the engine runs. It stands where a
// vendor's procedural engine would be, with a C interface of its own; nothing here includes
// engine headers.
//
// Package ("TSBP") and linked blob ("TSBL") share one little-endian layout written by
// tools/substance-pack (see KitFormat.h): graphs by prototype name, inputs with UIDs (the
// built-in "$outputsize" int2 of base-2 exponents, "$randomseed" int, "$time" float), and outputs
// as short node programs.
//
// Memory: after an engine context registered callback types 5 (allocate) and 6 (free), every
// block the engine and the linker make goes through them; the contexts themselves live in a
// fixed table and allocate nothing. Without those callbacks every operation that would allocate
// fails with kSubstanceKitErrorMemory.
//
// Threads: one thread at a time per context and handle; callbacks run on the calling thread,
// inside the call that triggers them. The call trace and the fault table are process-wide and
// lock-free; tests set them while no kit call runs.
#include <cstddef>
#include <cstdint>

extern "C" {

typedef uint32_t SubstanceKitStatus;
enum : SubstanceKitStatus
{
    kSubstanceKitOk = 0,
    kSubstanceKitErrorArgument = 1,
    kSubstanceKitErrorData = 2,
    kSubstanceKitErrorMemory = 3,
    kSubstanceKitErrorState = 4,
    kSubstanceKitErrorIndex = 5,
    kSubstanceKitErrorInjected = 99,
};

struct SubstanceKitContext;
struct SubstanceKitHandle;
struct SubstanceKitLinkerContext;
struct SubstanceKitLinkerHandle;

// Callback types of an engine context, and the one callback kind of a linker context.
enum SubstanceKitCallbackType : uint32_t
{
    kSubstanceKitCallbackOutputCompleted = 2,  // void (*)(SubstanceKitHandle*, uint32_t outputIndex, void* userData)
    kSubstanceKitCallbackRaiseMemory = 3,      // void (*)(SubstanceKitHandle*, void* userData)
    kSubstanceKitCallbackUidCollision = 4,     // linker: void (*)(SubstanceKitLinkerContext*, uint32_t isInput, uint32_t oldUid, uint32_t newUid)
    kSubstanceKitCallbackMalloc = 5,           // void* (*)(size_t bytes, size_t alignment)
    kSubstanceKitCallbackFree = 6,             // void (*)(void* block)
    kSubstanceKitCallbackInputImage = 9,       // void (*)(SubstanceKitHandle*, void* userData, uint32_t inputIndex, const SubstanceKitTextureInput* request)
    kSubstanceKitCallbackNoOp = 10,            // void (*)()
};

// Input types (also the type codes of a package).
enum SubstanceKitInputType : uint32_t
{
    kSubstanceKitInputFloat1 = 0,
    kSubstanceKitInputFloat2 = 1,
    kSubstanceKitInputFloat3 = 2,
    kSubstanceKitInputFloat4 = 3,
    kSubstanceKitInputInt1 = 4,
    kSubstanceKitInputImage = 5,
    kSubstanceKitInputString = 6,
    kSubstanceKitInputInt2 = 8,
    kSubstanceKitInputInt3 = 9,
    kSubstanceKitInputInt4 = 10,
};

// One image, generated or given as an input. The layout is the one the generation system keeps
// (buffer, 16-bit size, format, channel order, mip count).
struct SubstanceKitImage
{
    void* buffer;
    uint16_t width;
    uint16_t height;
    uint8_t pixelFormat;   // 0: RGBA 8 bits per channel, the only format generated here
    uint8_t channelOrder;  // 0: RGBA
    uint8_t mipCount;      // levels in the buffer; 0 means the full chain
};

// The 32-byte record of an image input. Its owner pushes a pointer to it as the input's value and
// keeps it in place until the computation ends. When a computation reads the input, the engine
// calls the input-image callback with a request in the same layout (the width, height and pixel
// format it wants in width32, height32 and format[0]; format[1] the mip count) and then reads the
// pixels the pushed record points at, in the record's own size and format.
struct SubstanceKitTextureInput
{
    void* buffer;
    uint16_t width;
    uint16_t height;
    uint8_t pixelFormat;
    uint8_t channelOrder;
    uint8_t mipCount;
    uint8_t reserved;
    uint32_t width32;
    uint32_t height32;
    uint8_t format[8];     // the pixel format first, then bytes of the engine's own
};
static_assert(sizeof(SubstanceKitTextureInput) == 32, "the image record is 32 bytes");

// Pixel formats of image inputs: 8-bit RGBA, RGB or grey; bit 0x10 asks for 16-bit components.
// An image input asks for the format its package default names in its first component, at the
// size of the output being computed.
enum : uint8_t
{
    kSubstanceKitPixelRGBA = 0,
    kSubstanceKitPixelRGB = 8,
    kSubstanceKitPixelGrey = 12,
    kSubstanceKitPixelSixteenBits = 0x10,
};

struct SubstanceKitInputDesc
{
    uint32_t uid;
    uint32_t type;         // SubstanceKitInputType
    float defaultValue[4]; // integer inputs hold integers converted to float
    const char* identifier;
};

struct SubstanceKitOutputDesc
{
    uint32_t uid;
    uint32_t pixelFormat;
    uint32_t mipmaps;
    const char* identifier;
};

// One channel of a shuffled output: the channel of an existing output, mapped to [low, high].
struct SubstanceKitShuffleChannel
{
    uint32_t outputUid;  // 0: the channel is constant low
    uint32_t channel;    // 0 red .. 3 alpha
    float low;
    float high;
};
struct SubstanceKitShuffleLayout
{
    SubstanceKitShuffleChannel channels[4];
    uint32_t channelCount;
};

// Push flags and output-list passes.
enum : uint32_t
{
    kSubstanceKitPushHintOnly = 0x800,
    kSubstanceKitOutputsValuePass = 2,
    kSubstanceKitOutputsHintPass = 0x802,
    kSubstanceKitGetOutputByUid = 2,
    kSubstanceKitSelectClear = 2,
    kSubstanceKitSelectOutput = 1,   // "Substance_Linker_Select_Select"
};

// Engine operations.
SubstanceKitStatus substanceKitContextInit(SubstanceKitContext** context, void* userData, uint32_t version, uint32_t reserved);
SubstanceKitStatus substanceKitContextSetCallback(SubstanceKitContext* context, uint32_t type, void* function);
SubstanceKitStatus substanceKitContextRelease(SubstanceKitContext* context);
// "substanceHandleInit": size 0 reuses data that an earlier handle was made from (same size).
SubstanceKitStatus substanceHandleInit(SubstanceKitHandle** handle, SubstanceKitContext* context, const void* linkedData, size_t size, void* reserved);
// "SubstanceInputDesc": by index; kSubstanceKitErrorIndex past the last input.
SubstanceKitStatus SubstanceInputDesc(SubstanceKitHandle* handle, uint32_t index, SubstanceKitInputDesc* description);
SubstanceKitStatus substanceKitHandleSwitchHardware(SubstanceKitHandle* handle, uint32_t reserved, const void* resources, void* reserved2, uint32_t reserved3);
SubstanceKitStatus substanceKitHandlePushInput(SubstanceKitHandle* handle, uint32_t flags, uint32_t inputIndex, uint32_t type, const void* value, void* reserved);
SubstanceKitStatus substanceKitHandlePushOutputs(SubstanceKitHandle* handle, uint32_t flags, const uint32_t* outputUids, uint32_t count, void* reserved);
// Computes every output of the last value pass; the output-completed callback runs for each.
SubstanceKitStatus substanceKitHandleStart(SubstanceKitHandle* handle, uint32_t options);
SubstanceKitStatus substanceKitHandleClosePush(SubstanceKitHandle* handle);
SubstanceKitStatus substanceKitHandleGetOutputDesc(SubstanceKitHandle* handle, uint32_t outputIndex, SubstanceKitOutputDesc* description);
// The image record is filled and its buffer (allocated through callback 5) belongs to the caller.
SubstanceKitStatus substanceKitHandleGetOutputs(SubstanceKitHandle* handle, uint32_t mode, uint32_t outputUid, uint32_t count, SubstanceKitImage* image);
SubstanceKitStatus substanceKitHandleRelease(SubstanceKitHandle* handle);
uint32_t substanceKitHandleOutputCount(const SubstanceKitHandle* handle);

// Linker operations.
SubstanceKitStatus substanceKitLinkerContextInit(SubstanceKitLinkerContext** context, uint32_t version, uint32_t mode);
SubstanceKitStatus substanceKitLinkerContextSetCallback(SubstanceKitLinkerContext* context, uint32_t kind, void* function);
SubstanceKitStatus substanceKitLinkerHandleInit(SubstanceKitLinkerHandle** handle, SubstanceKitLinkerContext* context);
SubstanceKitStatus substanceLinkerHandlePushAssemblyMemory(SubstanceKitLinkerHandle* handle, const void* package, size_t size);
SubstanceKitStatus substanceKitLinkerHandleCreateShuffledOutput(SubstanceKitLinkerHandle* handle, uint32_t* newUid, uint32_t pixelFormat,
                                                                uint32_t mipmaps, uint32_t reserved, const SubstanceKitShuffleLayout* layout);
SubstanceKitStatus substanceKitLinkerHandleSetConstantInput(SubstanceKitLinkerHandle* handle, uint32_t inputUid, const int32_t value[4]);
SubstanceKitStatus substanceLinkerHandleSelectOutputs(SubstanceKitLinkerHandle* handle, uint32_t mode, uint32_t outputUid);
// The blob belongs to the linker handle until it is released.
SubstanceKitStatus substanceLinkerHandleLink(SubstanceKitLinkerHandle* handle, const void** data, size_t* size);
SubstanceKitStatus substanceKitLinkerHandleRelease(SubstanceKitLinkerHandle* handle);
SubstanceKitStatus substanceKitLinkerContextRelease(SubstanceKitLinkerContext* context);

// Diagnostics: a trace of the operations called, and a fault table that makes the next calls of
// one operation fail with a chosen status.
enum SubstanceKitOperation : uint32_t
{
    kKitOpContextInit, kKitOpContextSetCallback, kKitOpContextRelease, kKitOpHandleInit, kKitOpInputDesc,
    kKitOpSwitchHardware, kKitOpPushInput, kKitOpPushOutputs, kKitOpStart, kKitOpClosePush, kKitOpGetOutputDesc,
    kKitOpGetOutputs, kKitOpHandleRelease, kKitOpLinkerContextInit, kKitOpLinkerSetCallback, kKitOpLinkerHandleInit,
    kKitOpPushAssembly, kKitOpShuffledOutput, kKitOpConstantInput, kKitOpSelectOutputs, kKitOpLink,
    kKitOpLinkerHandleRelease, kKitOpLinkerContextRelease,
    kKitOpCount
};
void substanceKitTraceReset();
uint32_t substanceKitTraceCount();
// The operation of trace entry i (kKitOpCount past the end); the trace keeps the first 4096 calls.
uint32_t substanceKitTraceEntry(uint32_t i);
// The next `count` calls of the operation return `status` without doing anything (count 0 clears).
void substanceKitInjectFault(uint32_t operation, SubstanceKitStatus status, uint32_t count);
// As above, after `skip` calls of the operation that succeed.
void substanceKitInjectFaultAfter(uint32_t operation, uint32_t skip, SubstanceKitStatus status, uint32_t count);
void substanceKitClearFaults();

} // extern "C"

/*
 * Fixes the byte layout that the recording methods write and the execution reads back, so both
 * sides must be built from the same definitions. A command travels as its code followed by one of
 * these structs, and three kinds append raw values after it. Objects appear as indices into lists
 * kept beside the stream, as instance ids, as handles or as plain pointers, depending on the
 * command. The assertions at the end stop the build when an edit moves a checked field.
 */
#pragma once
// The command stream of a rendering command buffer: each command is a 32-bit code at an offset
// aligned to 4, then its payload at the payload's own alignment (4, or 8 for payloads holding
// pointer-sized values). A reader finds each command's size from its code alone, plus the count
// in the payload for the variable commands. The payload structs below are the byte layouts.
#include <cstddef>
#include <cstdint>
#include "Runtime/Math/Matrix4x4f.h"

// The codes are written into the stream, so a new command needs its own unused value, a payload
// size the reader knows and a place below the final count. The three array commands, 27 to 29,
// share one payload struct and differ in element size.
enum RenderCommandType : int32_t
{
    kRenderCommandDrawRenderer = 0,
    kRenderCommandDrawMesh = 1,
    kRenderCommandDrawProcedural = 2,
    kRenderCommandDrawProceduralIndirect = 3,
    kRenderCommandDrawMeshInstanced = 4,
    kRenderCommandDrawMeshInstancedIndirect = 5,
    kRenderCommandSetComputeValueParam = 6,
    kRenderCommandSetComputeTextureParam = 7,
    kRenderCommandSetComputeBufferParam = 8,
    kRenderCommandDispatchCompute = 9,
    kRenderCommandCopyCounterValue = 10,
    kRenderCommandSetRenderTarget = 11,
    kRenderCommandSetRenderTargetMulti = 12,
    kRenderCommandSetRandomWriteTargetTexture = 13,
    kRenderCommandSetRandomWriteTargetBuffer = 14,
    kRenderCommandClearRandomWriteTargets = 15,
    kRenderCommandSetViewport = 16,
    kRenderCommandCopyTexture = 17,
    kRenderCommandBlit = 18,
    kRenderCommandClearRenderTarget = 19,
    kRenderCommandGetTemporaryRT = 20,
    kRenderCommandReleaseTemporaryRT = 21,
    kRenderCommandSetGlobalFloat = 22,
    kRenderCommandSetGlobalVector = 23,
    kRenderCommandSetGlobalMatrix = 24,
    kRenderCommandSetGlobalTexture = 25,
    kRenderCommandSetGlobalBuffer = 26,
    kRenderCommandSetGlobalFloatArray = 27,
    kRenderCommandSetGlobalVectorArray = 28,
    kRenderCommandSetGlobalMatrixArray = 29,
    kRenderCommandSetShaderKeyword = 30,
    kRenderCommandSetViewProjectionMatrices = 31,
    kRenderCommandSetGlobalDepthBias = 32,
    kRenderCommandSetShadowSamplingMode = 33,
    kRenderCommandIssuePluginEvent = 34,
    kRenderCommandBeginSample = 35,
    kRenderCommandEndSample = 36,
    kRenderCommandIssuePluginEventAndData = 37,
    kRenderCommandIssuePluginCustomBlit = 38,
    kRenderCommandIssuePluginCustomTextureUpdate = 39,
    // Not a command: one more than the last code, so valid codes run from 0 to 39.
    kRenderCommandCount = 40,
};

// A render target as commands name it: a built-in type (1 to 19), or by object (instance id) or
// by temporary name id. The name id is -1 and the instance id 0 when unused.
struct RenderTargetIdentifier
{
    int32_t type;
    int32_t nameID;
    int32_t instanceID;
};

// The eleven words of a render-texture description as recorded.
struct RecordedRenderTextureDesc
{
    int32_t width;
    int32_t height;
    int32_t antiAliasing;
    int32_t volumeDepth;
    int32_t colorFormat;
    int32_t depthCode;   // 0 none, 1 up to 16 bits, 2 more
    int32_t dimension;   // 2 a 2D texture, 5 a 2D array
    int32_t shadowSamplingMode;
    int32_t usageMode;
    uint32_t creationFlags;
    int32_t memorylessMode;
};

namespace rendercommand
{
// Sub-mesh and pass are 16 bits wide here and in the mesh draws, so values must fit -32768 to
// 32767. The struct takes 4 + 2 + 2 + 4 = 12 bytes.
struct DrawRenderer
{
    int32_t materialIndex;
    int16_t subMesh;
    int16_t pass;
    int32_t nodeSource;
};
struct DrawMesh
{
    Matrix4x4f matrix;
    int32_t materialIndex;
    int16_t subMesh;
    int16_t pass;
    // Index of the copied property block, or -1 for none. The offset is 72: 64 for the matrix, 4
    // for the material index and 2 + 2 for sub-mesh and pass.
    int32_t propertySheet;
    int32_t nodeSource;
};
struct DrawProcedural
{
    Matrix4x4f matrix;
    int32_t materialIndex;
    // A full 32-bit pass, unlike the mesh draws: the procedural draws have no sub-mesh to share
    // the word with.
    int32_t pass;
    int32_t topology;
    int32_t vertexCount;
    int32_t instanceCount;
    int32_t propertySheet;
};
struct DrawProceduralIndirect
{
    Matrix4x4f matrix;
    int32_t materialIndex;
    int32_t pass;
    int32_t topology;
    uint32_t argsBuffer;
    uint32_t argsOffset;
    int32_t propertySheet;
};
struct DrawMeshInstanced
{
    int32_t materialIndex;
    int16_t subMesh;
    int16_t pass;
    int32_t propertySheet;
    int32_t nodeSource;
};
struct DrawMeshInstancedIndirect
{
    int32_t materialIndex;
    int16_t subMesh;
    int16_t pass;
    uint32_t argsBuffer;
    uint32_t argsOffset;
    int32_t propertySheet;
    int32_t nodeSource;
};
// Followed by byteCount value bytes.
struct SetComputeValueParam
{
    int32_t shader;
    int32_t name;
    int32_t byteCount;
};
struct SetComputeTextureParam
{
    int32_t shader;
    int32_t kernel;
    int32_t name;
    // Holds the instance id itself, whereas SetGlobalTexture stores an index into the buffer's
    // texture list in its field of the same name.
    int32_t texture;
    int32_t type;
    int32_t nameID;
};
struct SetComputeBufferParam
{
    int32_t shader;
    int32_t kernel;
    int32_t name;
    uint32_t buffer;
};
struct DispatchCompute
{
    int32_t shader;
    int32_t kernel;
    uint32_t x, y, z;
    // Direct dispatches record 0 here along with real group counts; indirect ones record the
    // buffer and offset and leave x, y and z at 0.
    uint32_t argsBuffer;
    uint32_t argsOffset;
};
// Compute buffers travel as handles of the script's compute-buffer table, in 8-byte slots.
struct CopyCounterValue
{
    uint64_t source;
    uint64_t destination;
    uint32_t offset;
};
struct SetRenderTarget
{
    // Position in the buffer's render-target list, not an instance id; the type and name id beside
    // it complete the identifier.
    int32_t target;
    int32_t type;
    int32_t nameID;
    int32_t mipLevel;
    int32_t cubeFace;
    int32_t depthSlice;
};
struct SetRenderTargetMulti
{
    int32_t colorCount;
    // Room for eight colours whatever the count, so the command has one fixed size: 4 + 3 * 32 =
    // 100 bytes before the depth target and 124 in total.
    int32_t colorTargets[8];
    int32_t colorTypes[8];
    int32_t colorNameIDs[8];
    int32_t depthTarget;
    int32_t depthType;
    int32_t depthNameID;
    int32_t mipLevel;
    int32_t cubeFace;
    int32_t depthSlice;
};
struct SetRandomWriteTargetTexture
{
    int32_t slot;
    int32_t target;
};
struct SetRandomWriteTargetBuffer
{
    int32_t slot;
    // Sits at offset 4; three padding bytes follow so that the 8-byte buffer handle starts at 8.
    uint8_t preserveCounter;
    uint64_t buffer;
};
struct SetViewport
{
    int32_t x, y, width, height;
};
struct CopyTexture
{
    int32_t source, sourceType, sourceNameID, sourceElement, sourceMip, sourceX, sourceY, width, height;
    int32_t destination, destinationType, destinationNameID, destinationElement, destinationMip, destinationX, destinationY;
    int32_t mode;   // 1 whole texture, 2 element, 3 element and mip, 4 region
};
struct Blit
{
    int32_t source, sourceType, sourceNameID;
    int32_t destination, destinationType, destinationNameID;
    int32_t materialIndex;
    int16_t pass;
    // Fills the two bytes after pass explicitly, at offset 30, so that scale starts at 32.
    int16_t padding;
    float scale[2];
    float offset[2];
};
struct ClearRenderTarget
{
    float color[4];
    // The recorder sets 1 for colour and 6 for depth, so clearing both gives 7.
    uint32_t flags;
    float depth;
    uint32_t stencil;
};
struct GetTemporaryRT
{
    int32_t nameID;
    RecordedRenderTextureDesc desc;
    int32_t filterMode;
    uint8_t deriveUsage;
};
struct ReleaseTemporaryRT
{
    int32_t nameID;
};
struct SetGlobalFloat
{
    int32_t name;
    float value;
};
struct SetGlobalVector
{
    int32_t name;
    float value[4];
};
struct SetGlobalMatrix
{
    int32_t name;
    Matrix4x4f value;
};
struct SetGlobalTexture
{
    int32_t name;
    int32_t texture;
    int32_t type;
    int32_t nameID;
};
struct SetGlobalBuffer
{
    int32_t name;
    uint32_t buffer;
};
// Followed by count floats, vectors (16 bytes) or matrices (64 bytes).
struct SetGlobalArray
{
    int32_t name;
    int32_t count;
};
struct SetShaderKeyword
{
    int32_t keyword;
    uint8_t enable;
};
struct SetViewProjectionMatrices
{
    Matrix4x4f projection;
    Matrix4x4f view;
    // These flags tell a matrix that was given from the identity recorded in place of a missing
    // one.
    uint8_t hasProjection;
    uint8_t hasView;
};
struct SetGlobalDepthBias
{
    float bias;
    float slopeBias;
};
struct SetShadowSamplingMode
{
    int32_t texture;
    int32_t type;
    int32_t nameID;
    int32_t mode;
};
struct IssuePluginEvent
{
    void* callback;
    int32_t eventID;
};
struct Sample
{
    // The stream holds the pointer, not the text, so the characters must stay valid until the last
    // execution of the buffer or of a copy of it.
    const void* name;
};
struct IssuePluginEventAndData
{
    void* callback;
    int32_t eventID;
    // Lands at offset 16 because 8-byte alignment leaves four unused bytes after eventID.
    void* data;
};
struct IssuePluginCustomBlit
{
    void* callback;
    uint32_t command;
    RenderTargetIdentifier source;
    RenderTargetIdentifier destination;
    uint32_t commandParam;
    uint32_t commandFlags;
};
struct IssuePluginCustomTextureUpdate
{
    void* callback;
    uint32_t textureID;
    uint32_t userData;
};

// Offsets are written out as numbers so that reordering, resizing or inserting a field fails at
// compile time. Those for the plug-in payloads hold for 8-byte pointers: with 4-byte ones, data
// below would move from 16 to 8.
static_assert(offsetof(DrawMesh, materialIndex) == 64 && offsetof(DrawMesh, nodeSource) == 76, "stream layout");
static_assert(offsetof(DrawProcedural, propertySheet) == 84, "stream layout");
static_assert(offsetof(CopyCounterValue, offset) == 16, "stream layout");
static_assert(offsetof(SetRenderTargetMulti, depthTarget) == 100 && sizeof(SetRenderTargetMulti) == 124, "stream layout");
static_assert(offsetof(SetRandomWriteTargetBuffer, buffer) == 8, "stream layout");
static_assert(offsetof(CopyTexture, mode) == 64, "stream layout");
static_assert(offsetof(Blit, scale) == 32 && sizeof(Blit) == 48, "stream layout");
static_assert(offsetof(GetTemporaryRT, filterMode) == 48 && offsetof(GetTemporaryRT, deriveUsage) == 52, "stream layout");
static_assert(offsetof(SetViewProjectionMatrices, hasView) == 129, "stream layout");
static_assert(offsetof(IssuePluginEventAndData, data) == 16, "stream layout");
static_assert(offsetof(IssuePluginCustomBlit, source) == 12 && offsetof(IssuePluginCustomBlit, commandFlags) == 40, "stream layout");
static_assert(offsetof(IssuePluginCustomTextureUpdate, userData) == 12, "stream layout");
}

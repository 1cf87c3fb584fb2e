/*
 * Skins vertices on the GPU by recording requests and later drawing them as points into transform
 * feedback. A request finds or builds a program by a key made of channel mask, bones per vertex,
 * bone storage kind and bone count, then joins a queue ordered by program name. Running the queue
 * binds destination, program, bones and vertex input for each request, draws, and finally puts the
 * former program back. Queue entries point to buffers, skinning info and cached programs without
 * owning them, so these must live until the queue has run or been cleared. Building a variant
 * needs current GL functions; running the queue needs a program device.
 */
#include "Runtime/GfxDevice/opengles/TransformFeedbackSkinningGLES.h"
#include <map>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/opengles/BoneMatrixStorageGLES.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLConstants.h"
#include "Runtime/GfxDevice/opengles/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/opengles/GLLevels.h"
#include "Runtime/GfxDevice/opengles/GLProgramBufferConstants.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESHooks.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/SkinningShaderTextGLES.h"
#include "Runtime/GfxDevice/opengles/VertexInputGLES.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
const uint32_t kInterleavedAttribs = 0x8C8C;   // GL_INTERLEAVED_ATTRIBS
const uint32_t kInvalidIndex = 0xFFFFFFFFu;     // GL_INVALID_INDEX
const uint8_t kFormatFloat = 0;
const uint8_t kFormatInteger = 11;
// Bone indices and weights ride in the channels of texture coordinates 1 and 2.
const int kBoneIndexChannel = 4;
const int kBoneWeightChannel = 5;

// One cached variant. Queued operations point at these entries, so an entry must not be removed
// while the queue holds requests for it.
struct SkinningProgramGLES
{
    uint32_t program = 0;
    uint32_t vertexShader = 0;
    int32_t bonesLocation = -1;   // the uniform's location, or the block's index for uniform blocks
    bool failed = false;
};

// All a request needs when it runs later. The stream source is copied, but its buffer and the
// other pointers are borrowed and must outlive the queue.
struct DeferredSkinningOperation
{
    VertexStreamSource source;
    const SkinningProgramGLES* program;
    GfxBuffer* destination;
    GpuSkinningInfoGLES* info;
    GfxBuffer* skinBuffer;
    int32_t vertexCount;
    int32_t bonesPerVertex;
    uint32_t channelMask;
};

struct SkinningState
{
    // A std::map keeps its entries in place when others are added, so the addresses held by the
    // queue survive the building of further variants.
    std::map<uint64_t, SkinningProgramGLES> programs;
    // Keyed by GL program name: requests of one program run side by side, in the order they were
    // queued, while requests of different programs may change places.
    std::multimap<uint32_t, DeferredSkinningOperation> queue;
    uint32_t fragmentShader = 0;
    SkinningVertexTextFunction vertexText = nullptr;
};

SkinningState& State()
{
    static SkinningState s_State;
    return s_State;
}

bool IsESDevice()
{
    return IsGLESLevel(GetGraphicsCapsForGLES(nullptr).gl.level);
}

// Compiles the fragment shader shared by the variants on first use. Both 0 and kDeletedObjectName
// count as having none, so a later build tries again.
uint32_t EnsureFragmentShader(GLFunctionsGLES& wrapper)
{
    SkinningState& state = State();
    if (state.fragmentShader != 0 && state.fragmentShader != kDeletedObjectName)
        return state.fragmentShader;
    const core::string text = GenerateSkinningFragmentShader(IsESDevice());
    state.fragmentShader = wrapper.CreateShader(kShaderStageKindFragment, text.c_str());
    if (!wrapper.CheckShader(state.fragmentShader))
        PrintConsole("ERROR: Unable to compile Transform Feedback fragment shader!\n");
    return state.fragmentShader;
}

// Needs a linked program, since uniform locations and block indices exist only after linking.
void FindBones(GLFunctionsGLES& wrapper, SkinningProgramGLES& built, int32_t storageKind)
{
    if (storageKind == kBoneStorageUniformBlock)
    {
        const uint32_t index = wrapper.gl.glGetUniformBlockIndex(built.program, "MtxBlock");
        // A missing block is stored as -1, the same value glGetUniformLocation gives for a missing
        // uniform.
        built.bonesLocation = index == kInvalidIndex ? -1 : int32_t(index);
        // The block reads from binding point 0, the point ExecuteDeferredSkinning clears after the
        // queue has run.
        if (index != kInvalidIndex)
            wrapper.gl.glUniformBlockBinding(built.program, index, 0);
        return;
    }
    built.bonesLocation = wrapper.gl.glGetUniformLocation(built.program, "bones");
    if (storageKind == kBoneStorageTexture)
    {
        // glUniform1i writes to the program in use, so this one is made current to point its
        // sampler at texture unit 0, and the earlier program is bound again afterwards.
        const uint32_t previous = wrapper.state.program;
        wrapper.UseProgram(built.program, 0);
        wrapper.gl.glUniform1i(built.bonesLocation, 0);
        wrapper.UseProgram(previous, 0);
    }
}

// A failed variant keeps its entry, marked failed, so that its requests are dropped instead of
// building (and reporting) it again every frame.
SkinningProgramGLES BuildProgram(uint32_t channelMask, int32_t bonesPerVertex, uint32_t boneCount, int32_t storageKind)
{
    GLFunctionsGLES& wrapper = *CurrentGLFunctionsGLES;
    SkinningProgramGLES built;
    const uint32_t fragment = EnsureFragmentShader(wrapper);
    // A text function set through SetSkinningVertexTextFunction takes the place of the generator.
    SkinningVertexTextFunction generate = State().vertexText != nullptr ? State().vertexText : &GenerateSkinningVertexShader;
    const core::string text = generate(channelMask, bonesPerVertex, boneCount, storageKind, IsESDevice());
    built.vertexShader = wrapper.CreateShader(kShaderStageKindVertex, text.c_str());
    if (!wrapper.CheckShader(built.vertexShader))
    {
        PrintConsole("ERROR: Unable to compile Transform Feedback vertex shader!\n");
        built.failed = true;
        return built;
    }
    // A fragment shader marked as deleted is passed as 0, as are the unused stages.
    built.program = wrapper.CreateProgram(built.vertexShader, 0, 0, 0, fragment != kDeletedObjectName ? fragment : 0);
    const char* varyings[3];
    GLsizei varyingCount = 0;
    // Position is captured in each variant. The list's order is the order in the destination:
    // position, then normal, then tangent, leaving out those not in the mask.
    varyings[varyingCount++] = "out_pos";
    if ((channelMask & kSkinningChannelNormal) != 0)
        varyings[varyingCount++] = "out_normal";
    if ((channelMask & kSkinningChannelTangent) != 0)
        varyings[varyingCount++] = "out_tangent";
    // GL takes the list of captured outputs into account at the next link, so this must come
    // before LinkProgram. Interleaving writes the outputs of one vertex next to each other in a
    // single buffer.
    wrapper.gl.glTransformFeedbackVaryings(built.program, varyingCount, varyings, kInterleavedAttribs);
    wrapper.LinkProgram(built.program);
    if (!wrapper.CheckProgram(built.program))
    {
        PrintConsole("ERROR: Unable to link Transform Feedback shader!\n");
        wrapper.DeleteShader(built.vertexShader);
        built.failed = true;
        return built;
    }
    FindBones(wrapper, built, storageKind);
    return built;
}

// Position, normal and tangent from the source stream; bone indices (and weights with more than
// one bone) from the skin stream: channels numbered as the generated shader's locations.
VertexChannelLayout SkinningLayout(uint32_t channelMask, int32_t bones, uint32_t& channels)
{
    VertexChannelLayout layout = {};
    const bool normal = (channelMask & kSkinningChannelNormal) != 0;
    const bool tangent = (channelMask & kSkinningChannelTangent) != 0;
    layout.channels[0] = ChannelInfo{0, 0, kFormatFloat, 3};
    // The returned mask must name each channel filled in here, because SetupVertexInputGLES visits
    // only the channels in it.
    channels = 1u | (1u << kBoneIndexChannel);
    if (normal)
    {
        layout.channels[1] = ChannelInfo{0, 12, kFormatFloat, 3};
        channels |= kSkinningChannelNormal;
    }
    if (tangent)
    {
        // The tangent follows what comes before it: 12 bytes of position, plus 12 of normal when
        // there is one, so it sits at 24 or 12.
        layout.channels[7] = ChannelInfo{0, uint8_t(normal ? 24 : 12), kFormatFloat, 4};
        channels |= kSkinningChannelTangent;
    }
    // Indices come after the float weights: four weights take 16 bytes and two take 8, while a
    // single bone has no weights and its index starts at 0.
    const uint8_t indexOffset = bones == 4 ? 16 : bones == 2 ? 8 : 0;
    layout.channels[kBoneIndexChannel] = ChannelInfo{1, indexOffset, kFormatInteger, uint8_t(bones)};
    if (bones > 1)
    {
        layout.channels[kBoneWeightChannel] = ChannelInfo{1, 0, kFormatFloat, uint8_t(bones)};
        channels |= 1u << kBoneWeightChannel;
    }
    return layout;
}

// Bytes per vertex in the skin stream, which must agree with SkinningLayout: four bones take 16
// bytes of weights and 16 of indices, two take 8 and 8, and one is a lone 4-byte index.
uint32_t SkinStride(int32_t bones)
{
    return bones == 4 ? 32u : bones == 2 ? 16u : 4u;
}

// Runs one request. ExecuteDeferredSkinning has already turned rasterization off and restores the
// bindings after the last one.
void RunOperation(GfxDeviceGLES& device, GLFunctionsGLES& wrapper, const DeferredSkinningOperation& operation)
{
    BufferGLES* destination = static_cast<BufferGLES*>(operation.destination);
    // A destination that still has no data buffer after this call drops the request.
    EnsureMainBuffer(*destination, destination->size);
    if (destination->data == nullptr)
        return;
    // Transform feedback writes only into GL storage, which a buffer made without data lacks.
    destination->data->EnsureStorage(destination->size);
    wrapper.BindTransformFeedbackBuffer(0, destination->data->GetName());
    wrapper.UseProgram(operation.program->program, 0);
    BoneMatrixStorageGLES* storage = operation.info->GetStorage();
    if (storage != nullptr)
        storage->Bind(operation.program->bonesLocation);

    // Layout and stride must be derived from the same normalized count, or the skin stream would
    // be read at wrong offsets.
    const int32_t bones = NormalizeBonesPerVertexGLES(operation.bonesPerVertex);
    uint32_t channels = 0;
    const VertexDeclarationGLES declaration(SkinningLayout(operation.channelMask, bones, channels));
    // The positions match the stream numbers in SkinningLayout: 0 is the mesh, 1 the bone indices
    // and weights.
    const VertexStreamSource streams[2] = {operation.source, VertexStreamSource{operation.skinBuffer, SkinStride(bones)}};
    // The base vertex is 0, and a default vertex count of 0 keeps default buffers from being used.
    SetupVertexInputGLES(wrapper, channels, declaration, streams, 0, 2, 0, GetDeviceVertexBuffersGLES(device));
    // Drawn as points, each source vertex is captured once and in order, so vertex n of the source
    // becomes vertex n of the destination.
    wrapper.DrawArraysTransformFeedback(kPrimitivePoints, operation.vertexCount);
    if (storage != nullptr)
        storage->AfterDraw();
    destination->data->RecordUpdate();
}
}

// A request without bone storage, buffers or vertices is dropped silently, but executeNow still
// runs what was queued before it.
void QueueTransformFeedbackSkinning(const VertexStreamSource& source, GfxBuffer* skinBuffer, GpuSkinningInfoGLES* info, GfxBuffer* destination,
                                    uint32_t vertexCount, int32_t bonesPerVertex, uint32_t channelMask, bool executeNow)
{
    SkinningState& state = State();
    if (info != nullptr && info->GetStorage() != nullptr && destination != nullptr && source.buffer != nullptr && skinBuffer != nullptr &&
        vertexCount > 0)
    {
        const uint32_t boneCount = info->GetBoneCount();
        const int32_t kind = info->GetStorage()->GetKind();
        const uint64_t key = SkinningVariantKeyGLES(channelMask, bonesPerVertex, kind, boneCount);
        auto found = state.programs.find(key);
        // The result is stored even when the build failed, so the next request with this key finds
        // the entry instead of building again.
        if (found == state.programs.end())
            found = state.programs.emplace(key, BuildProgram(channelMask, bonesPerVertex, boneCount, kind)).first;
        const SkinningProgramGLES& program = found->second;
        if (!program.failed)
            state.queue.emplace(program.program, DeferredSkinningOperation{source, &program, destination, info, skinBuffer, int32_t(vertexCount),
                                                                           bonesPerVertex, channelMask});
    }
    if (executeNow)
        ExecuteDeferredSkinning();
}

// Without a device the waiting requests are discarded, not kept for later.
void ExecuteDeferredSkinning()
{
    SkinningState& state = State();
    GfxDeviceGLES* device = GetProgramDeviceGLES();
    if (state.queue.empty() || device == nullptr)
    {
        state.queue.clear();
        return;
    }
    GLFunctionsGLES& wrapper = device->GetApi();
    // The pass bound before skinning draws again without binding its program anew.
    const uint32_t previousProgram = wrapper.state.program;
    const int32_t previousTessellation = wrapper.state.programHasTessellation;
    // The draws are wanted only for their captured vertices; discarding primitives before
    // rasterization keeps them out of the framebuffer.
    wrapper.Enable(kGLCapRasterizerDiscard);
    for (const auto& entry : state.queue)
        RunOperation(*device, wrapper, entry.second);
    state.queue.clear();
    wrapper.Disable(kGLCapRasterizerDiscard);
    if (GetGraphicsCapsForGLES(nullptr).gl.uniformBuffers)
        wrapper.BindUniformBuffer(0, 0);
    // Unbinding the last destination lets later draws read it as vertex input while it is no
    // longer a feedback target.
    wrapper.BindTransformFeedbackBuffer(0, 0);
    wrapper.UseProgram(previousProgram, previousTessellation);
}

// The queue goes first because its entries point into the program map. With no current GL
// functions the names are only forgotten, and later requests build their variants anew.
void DestroySkinningPrograms()
{
    SkinningState& state = State();
    state.queue.clear();
    GLFunctionsGLES* wrapper = CurrentGLFunctionsGLES;
    if (wrapper != nullptr)
    {
        wrapper->DeleteShader(state.fragmentShader);
        for (auto& entry : state.programs)
        {
            wrapper->DeleteProgram(entry.second.program);
            wrapper->DeleteShader(entry.second.vertexShader);
        }
    }
    state.fragmentShader = 0;
    state.programs.clear();
}

uint32_t GetSkinningProgramCount()
{
    return uint32_t(State().programs.size());
}

// Affects only variants built from now on: the function is not part of the key, so cached programs
// stay until DestroySkinningPrograms.
void SetSkinningVertexTextFunction(SkinningVertexTextFunction function)
{
    State().vertexText = function;
}

// Executing command buffers on the recording device: what reaches the device, what is refused
// and logged once, the state put back afterwards, and the temporary render textures.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Camera/CulledRendererDispatch.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/GpuProgram.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Graphics/RenderTextureTestSupport.h"
#include "Runtime/Testing/Graphics/TextureTestSupport.h"
#include "Runtime/Graphics/Texture/RenderSurfaceMap.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/ShaderRuntime/ShaderProgram.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Programs the device is asked for come back as plain program objects, so passes apply.
class ProgramRecordingDevice : public RecordingGfxDevice
{
public:
    ProgramRecordingDevice()
    {
        // The arguments are ignored, so the four arbitrary bytes MakeStageProgram supplies are
        // enough to get a program.
        answers.CreateGpuProgram = [](int, const uint8_t*, uint32_t, CreateGpuProgramOutput&) -> GpuProgram* {
            return TOVAN_NEW(GpuProgram, kMemGfxDevice)();
        };
    }
};

// The caller receives a reference and has to release it, as GiveProgramsToPasses does once the
// pass has been given the program.
ShaderProgram* MakeStageProgram(int kind)
{
    const uint8_t code[4] = {1, 2, 3, 4};
    ShaderProgram* program = TOVAN_NEW(ShaderProgram, kMemShader)(kMemShader, 1, kind);
    program->AddVariant(TOVAN_NEW(ShaderSubProgram, kMemShader)("CommandBufferTest/Variant", 5, code, sizeof(code), nullptr, ShaderKeywordSet()));
    return program;
}

// Every pass of the active sub-shader gets a vertex and a fragment program.
void GiveProgramsToPasses(Shader& shader)
{
    ParsedShader& parsed = *shader.GetParsedForm();
    SubShader& subShader = parsed.GetSubShader(parsed.GetActiveSubShaderIndex());
    for (int32_t p = 0; p < subShader.GetPassCount(); ++p)
        for (int kind : {int(kPassProgramVertex), int(kPassProgramFragment)})
        {
            // Each pass and stage gets a program of its own: the fixture's two passes with two
            // kinds make four.
            ShaderProgram* program = MakeStageProgram(kind);
            subShader.GetPass(p)->m_State.SetStageProgram(kind, program, nullptr);
            program->Release();
        }
}

class CommandBufferExecutionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        texturetest::EnsureTextureEnvironment();
        shaderruntimetests::EnsureShaderObjectModel();
        rttest::ResetRenderTextureCaps();
        // Several tests expect a message exactly once over repeated runs. Without the clear, a
        // message logged by an earlier test could be suppressed and counted as 0.
        CreateLogMessageOnceSet();
        ClearLogMessageOnceSet();
        errorShader = shaderruntimetests::InstallErrorShader();
        // The device is installed under all three selections before the surface map, the pool, the
        // context and the shader are created, since these may ask for it.
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        SetThreadGfxDevice(&device);
        CreateRenderSurfaceMap();
        CreateTempRenderTexturePool();
        CreateDefaultPassContext();
        context = &GetDefaultPassContext();
        // Two passes make pass -1 distinguishable from a single pass and make 2 the first invalid
        // index.
        shader = shaderruntimetests::MakeLoadedShader("CommandBufferTest/TwoPasses",
                                                       {shaderruntimetests::SubShaderDesc{{shaderruntimetests::PassDesc(), shaderruntimetests::PassDesc()}}});
        GiveProgramsToPasses(*shader);
        material = Material::CreateMaterial(shader, 0);
        // The instancing test expects this name in its message.
        material->SetName("Plain");
        mesh = NewObject<Mesh>();
        const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
        mesh->SetVertices(positions, 4);
        // Two triangles, 0-1-2 and 0-2-3, share the diagonal of the unit square.
        const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
        (void)mesh->SetIndices16(triangles, 6, 0, kMeshTopologyTriangles);
        buffer = RenderingCommandBuffer::Create(kMemRenderer);
        // The messages about unknown commands and missing textures quote this name.
        buffer->SetName("Test buffer");
        identity.SetIdentity();
    }
    // Scene objects and the context go first. The pool then gives up its textures and is deleted
    // while the surface map still exists, and the active target is reset before that map is
    // destroyed. The device pointers are cleared last.
    void TearDown() override
    {
        buffer->Release();
        DestroySingleObject(mesh);
        DestroySingleObject(material);
        DestroySingleObject(shader);
        DestroyDefaultPassContext();
        GetTempRenderTexturePool()->ReleaseAllTempBuffers();
        DeleteTempRenderTexturePool();
        RenderTexture::SetActive(nullptr);
        DestroyRenderSurfaceMap();
        shaderruntimetests::UninstallErrorShader();
        SetThreadGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        SetGfxDevice(nullptr);
    }

    void Execute(uint32_t flags = 0)
    {
        // The queue lives for this one run, and temporary textures are given back before
        // returning. A test that has to look at the queue or at the active temporary textures must
        // therefore call buffer->Execute itself and release afterwards.
        RenderNodeQueue queue(kMemTempAlloc);
        buffer->Execute(*context, queue, flags, nullptr);
        buffer->ReleaseAfterExecution();
    }

    // As a member, the device outlives TearDown, so the global pointers to it stay valid until
    // they are cleared there.
    ProgramRecordingDevice device;
    Shader* errorShader = nullptr;
    Shader* shader = nullptr;
    Material* material = nullptr;
    Mesh* mesh = nullptr;
    RenderingCommandBuffer* buffer = nullptr;
    ShaderPassContext* context = nullptr;
    Matrix4x4f identity;
};

// Describes a 32 x 16 target. The unequal sides and the width of 32 let a test recognise the
// texture by its size.
RecordedRenderTextureDesc SmallTarget()
{
    // Value-initialised first, so that fields not assigned below do not hold leftover stack
    // contents.
    RecordedRenderTextureDesc desc = RecordedRenderTextureDesc();
    desc.width = 32;
    desc.height = 16;
    desc.antiAliasing = 1;
    desc.volumeDepth = 1;
    desc.colorFormat = kRTFormatARGB32;
    desc.depthCode = 2;
    desc.dimension = 2;
    desc.creationFlags = 0x80 | 0x02 | 0x04;
    return desc;
}
}

TEST_F(CommandBufferExecutionTest, AnEmptyBufferTouchesNothing)
{
    // Set-up may have recorded calls, and the test needs the list to hold only what this execution
    // does.
    device.ClearCalls();
    RenderNodeQueue queue(kMemTempAlloc);
    buffer->Execute(*context, queue, 0, nullptr);
    EXPECT_TRUE(device.Names().empty());
    // The list of temporary textures stays null until a command takes one.
    EXPECT_EQ(buffer->GetActiveTempRTs(), nullptr);
    EXPECT_EQ(queue.GetNodeCount(), 0u);
}

TEST_F(CommandBufferExecutionTest, PassesRunAllOrOneAndBadIndicesAreLoggedOnce)
{
    // Pass -1 stands for all passes, so one command should produce two pass changes and two draws.
    buffer->DrawMesh(mesh->GetInstanceID(), identity, material->GetInstanceID(), 0, -1, nullptr);
    device.ClearCalls();
    Execute();
    EXPECT_EQ(device.Count("AddSetPassStat"), 2u) << "pass -1 applies both passes";
    EXPECT_EQ(device.Count("DrawBuffers"), 2u);

    buffer->Clear();
    // The shader's passes are 0 and 1, so 2 is one past the end.
    buffer->DrawMesh(mesh->GetInstanceID(), identity, material->GetInstanceID(), 0, 2, nullptr);
    LogCapture log;
    device.ClearCalls();
    // Executing does not consume the commands: each of the three runs meets the same bad index,
    // but the message is logged the first time only.
    for (int i = 0; i < 3; ++i)
        Execute();
    EXPECT_EQ(log.Count("RenderingCommandBuffer: invalid pass index 2 in DrawMesh"), 1u);
    EXPECT_EQ(device.Count("DrawBuffers"), 0u);
}

namespace
{
// What the callback below saw. It has to live at file scope because the callback is registered as
// a plain function and cannot capture anything.
struct AnnouncedRenderers
{
    int calls = 0;
    BaseRenderer* renderer = nullptr;
    uint32_t count = 0;
    // Starts at -1 so that the expected 0 can only come from the callback.
    int32_t planeCount = -1;
    Matrix4x4f matrix;
};
AnnouncedRenderers s_Announced;

void RecordAnnouncedMeshRenderers(VisibleRendererList* list, uint32_t count, const CullingContext& context, const CullingParameters& parameters)
{
    ++s_Announced.calls;
    // The list is read only when it has an entry. The values are copied out during the call, so
    // the checks do not depend on the list or the parameters afterwards.
    s_Announced.renderer = count > 0 ? list[0].renderer : nullptr;
    s_Announced.count = count;
    s_Announced.planeCount = parameters.cullingPlaneCount;
    s_Announced.matrix = context.cullingMatrix;
}
}

// A renderer drawn from a buffer is announced alone to its type's visible-renderer callbacks;
// with no camera rendering they get empty culling parameters and the identity matrix.
TEST_F(CommandBufferExecutionTest, ADrawnRendererIsAnnouncedToItsTypeCallbacks)
{
    MeshRenderer* renderer = rendertest::NewRendererObject<MeshRenderer>("Announced");
    // The record is static and would otherwise keep values from an earlier run of the test.
    s_Announced = AnnouncedRenderers();
    // Registration is asserted before anything is drawn; on failure the test stops with nothing to
    // unregister.
    ASSERT_TRUE(GetGlobalCallbacks().visibleRenderersOfType[kRendererMesh].Register(&RecordAnnouncedMeshRenderers));
    buffer->DrawRenderer(renderer->GetInstanceID(), material->GetInstanceID(), 0, 0);
    Execute();
    // The callback table is process-wide, so the entry is removed before the checks. These are all
    // EXPECTs, so a failure still reaches the destruction of the renderer at the end.
    GetGlobalCallbacks().visibleRenderersOfType[kRendererMesh].Unregister(&RecordAnnouncedMeshRenderers);
    EXPECT_EQ(s_Announced.calls, 1);
    EXPECT_EQ(s_Announced.renderer, static_cast<BaseRenderer*>(renderer));
    EXPECT_EQ(s_Announced.count, 1u);
    EXPECT_EQ(s_Announced.planeCount, 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(s_Announced.matrix.m_Data[i], identity.m_Data[i]) << "element " << i;
    rendertest::DestroyRendererObject(renderer);
}

TEST_F(CommandBufferExecutionTest, MissingRenderersAndMeshesDrawNothingSilently)
{
    // These numbers are meant to match no object. Recording accepts them, because an ID is
    // resolved only when the buffer executes.
    buffer->DrawRenderer(987654, material->GetInstanceID(), 0, 0);
    buffer->DrawMesh(987655, identity, material->GetInstanceID(), 0, 0, nullptr);
    LogCapture log;
    device.ClearCalls();
    RenderNodeQueue queue(kMemTempAlloc);
    // Called directly, since the queue has to be inspected afterwards: both commands took a node
    // although neither drew, which gives the count of 2.
    buffer->Execute(*context, queue, 0, nullptr);
    EXPECT_EQ(device.Count("AddSetPassStat"), 0u);
    EXPECT_EQ(device.Count("DrawBuffers"), 0u);
    EXPECT_EQ(log.Entries().size(), 0u) << log.All();
    EXPECT_EQ(queue.GetNodeCount(), 2u) << "unused nodes stay in the queue, with nothing to clean up";
    buffer->ReleaseAfterExecution();
}

TEST_F(CommandBufferExecutionTest, InstancedDrawsNeedAMaterialThatEnablesInstancing)
{
    ShaderPropertySheet block(kMemTempAlloc);
    // Recording succeeds for a material without instancing. The check is made at execution, so
    // that is where the message appears.
    ASSERT_TRUE(buffer->DrawMeshInstanced(mesh->GetInstanceID(), 0, material->GetInstanceID(), 0, &identity, 1, 1, &block));
    LogCapture log;
    device.ClearCalls();
    Execute();
    // The second run repeats the refusal, and the count of 1 below shows it is not logged again.
    Execute();
    EXPECT_EQ(log.Count("CommandBuffer: material 'Plain' cannot be used with DrawMeshInstanced because it doesn't enable instancing."), 1u);
    EXPECT_EQ(device.Count("AddSetPassStat"), 0u);
}

TEST_F(CommandBufferExecutionTest, GlobalVectorsGoToTheBuiltinTableOnlyInsideIt)
{
    const int32_t builtin = FastPropertyName::FromName("_WorldSpaceLightPos0").index;
    // Bit 0x40000000 marks a name that belongs to the built-in table. Without it this test would
    // only exercise the property sheet.
    ASSERT_NE(builtin & 0x40000000, 0);
    const FastPropertyName plain = FastPropertyName::FromName("_CommandBufferTestVector");
    const float value[4] = {1, 2, 3, 4};
    buffer->SetGlobalVector(builtin, value);
    buffer->SetGlobalVector(plain.index, value);
    // This index has the built-in bit too, but its low 30 bits are 0x3FFFFFFF, far past the table.
    // It must be reported and written neither to the table nor to the sheet.
    buffer->SetGlobalVector(0x7FFFFFFF, value);
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    // Reset after recording, so the 1 checked below was set by the execution.
    builtins.changed = 0;
    LogCapture log;
    Execute();
    // The mask drops the marker and leaves the table position: 0x40000005 would give 5.
    const int index = builtin & 0x3FFFFFFF;
    // Element 2 of {1, 2, 3, 4} is 3.
    EXPECT_EQ(builtins.vectors[index][2], 3.0f);
    EXPECT_EQ(builtins.changed, 1);
    EXPECT_EQ(context->properties->Find(FastPropertyName(builtin), kShaderPropVector), -1) << "not in the sheet";
    EXPECT_NE(context->properties->Find(plain, kShaderPropVector), -1);
    EXPECT_EQ(context->properties->Find(FastPropertyName(0x7FFFFFFF), kShaderPropVector), -1);
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << "the index past the table is reported";
}

TEST_F(CommandBufferExecutionTest, AnUnknownCodeEndsTheLoop)
{
    const FastPropertyName before = FastPropertyName::FromName("_BeforeUnknown");
    const FastPropertyName after = FastPropertyName::FromName("_AfterUnknown");
    buffer->SetGlobalFloat(before.index, 1.0f);
    // A code the executor does not know, placed between two valid commands to show which of them
    // still run.
    buffer->AppendRawCommand(45);
    buffer->SetGlobalFloat(after.index, 1.0f);
    LogCapture log;
    Execute();
    // The previous command, 22, is the SetGlobalFloat recorded just before. Its value is in the
    // sheet, while the one recorded after the unknown code never arrives.
    EXPECT_EQ(log.Count("Unknown RenderingCommandBuffer command: 45 (previous command: 22) in Test buffer"), 1u) << log.All();
    EXPECT_NE(context->properties->Find(before, kShaderPropFloat), -1);
    EXPECT_EQ(context->properties->Find(after, kShaderPropFloat), -1);
}

TEST_F(CommandBufferExecutionTest, TemporaryTexturesBindByNameUntilReleased)
{
    const int32_t name = FastPropertyName::FromName("_CommandBufferTemp").index;
    // Type 0 with a name index asks for a lookup by name.
    const RenderTargetIdentifier byName{0, name, 0};
    ASSERT_TRUE(buffer->GetTemporaryRT(name, SmallTarget(), 1, false));
    buffer->SetRenderTarget(byName, 0, -1, 0);
    RenderNodeQueue queue(kMemTempAlloc);
    // Executed directly and without restoring state, so that both the bound target and the list of
    // taken textures can be checked before the release.
    buffer->Execute(*context, queue, kExecuteDontRestoreState, nullptr);
    ASSERT_NE(buffer->GetActiveTempRTs(), nullptr);
    ASSERT_EQ(buffer->GetActiveTempRTs()->size(), 1u);
    RenderTexture* temporary = (*buffer->GetActiveTempRTs())[0].texture;
    EXPECT_EQ(RenderTexture::GetActive(0), temporary) << "flags 1 leave the new target bound";
    EXPECT_EQ(GetTempRenderTexturePool()->GetTakenCount(), 1);
    buffer->ReleaseAfterExecution();
    EXPECT_EQ(GetTempRenderTexturePool()->GetTakenCount(), 0) << "an execution without a release gives its textures back";
    // The flag left the texture bound although it has gone back to the pool. Unbinding it also
    // makes null the previous target that the next run has to restore.
    RenderTexture::SetActive(nullptr);

    // The same recording runs again and takes a texture again, as the earlier release left the
    // commands in place.
    Execute(0);
    EXPECT_EQ(RenderTexture::GetActive(0), nullptr) << "flags 0 put the previous target back";

    buffer->Clear();
    ASSERT_TRUE(buffer->GetTemporaryRT(name, SmallTarget(), 1, false));
    buffer->ReleaseTemporaryRT(name);
    // The name is released before it is used, so the lookup during execution must fail.
    buffer->SetRenderTarget(byName, 0, -1, 0);
    LogCapture log;
    device.ClearCalls();
    Execute(kExecuteDontRestoreState);
    Execute(kExecuteDontRestoreState);
    EXPECT_EQ(log.Count("CommandBuffer: temporary render texture _CommandBufferTemp not found while executing Test buffer (SetRenderTarget)"), 1u)
        << log.All();
    EXPECT_EQ(RenderTexture::GetActive(0), nullptr) << "nothing bound";
}

TEST_F(CommandBufferExecutionTest, TwoTemporaryTexturesOfOneNameReleaseTheFirst)
{
    const int32_t name = FastPropertyName::FromName("_CommandBufferTwice").index;
    RecordedRenderTextureDesc other = SmallTarget();
    // The second texture is 8 wide against 32, which tells the two apart in the checks below.
    other.width = 8;
    ASSERT_TRUE(buffer->GetTemporaryRT(name, SmallTarget(), 1, false));
    ASSERT_TRUE(buffer->GetTemporaryRT(name, other, 1, false));
    // Both textures are in the list at this point, 32 then 8. The lookup takes the first match,
    // and the release that follows removes the first match too, leaving the 8.
    buffer->SetRenderTarget(RenderTargetIdentifier{0, name, 0}, 0, -1, 0);
    buffer->ReleaseTemporaryRT(name);
    RenderNodeQueue queue(kMemTempAlloc);
    buffer->Execute(*context, queue, kExecuteDontRestoreState, nullptr);
    RenderTexture* bound = RenderTexture::GetActive(0);
    ASSERT_NE(bound, nullptr);
    // The recorded release has already given this texture back to the pool, yet it is still the
    // active target and can be asked for its width.
    EXPECT_EQ(bound->GetWidth(), 32) << "resolution finds the first";
    ASSERT_EQ(buffer->GetActiveTempRTs()->size(), 1u);
    EXPECT_EQ((*buffer->GetActiveTempRTs())[0].texture->GetWidth(), 8) << "the release took the first";
    EXPECT_EQ(GetTempRenderTexturePool()->GetTakenCount(), 1);
    // Unbound by hand, because the execution was told not to restore the target.
    RenderTexture::SetActive(nullptr);
    buffer->ReleaseAfterExecution();
    EXPECT_EQ(GetTempRenderTexturePool()->GetTakenCount(), 0);
}

TEST_F(CommandBufferExecutionTest, BuiltinTypesWithoutACameraTextureWarn)
{
    // Type 3 is a built-in type and carries no name, hence the -1. The fixture has no camera
    // rendering that could supply its texture.
    buffer->SetRenderTarget(RenderTargetIdentifier{3, -1, 0}, 0, -1, 0);
    LogCapture log;
    Execute();
    EXPECT_EQ(log.Count("CommandBuffer: built-in render texture type 3 not found while executing Test buffer (SetRenderTarget)"), 1u) << log.All();
}

TEST_F(CommandBufferExecutionTest, ProceduralDrawsNeedTheirMaterialAndApplyTheBlock)
{
    ShaderPropertySheet block(kMemTempAlloc);
    block.SetFloat(FastPropertyName::FromName("_ProceduralTint"), 2.0f, 0);
    buffer->DrawProcedural(identity, material->GetInstanceID(), 1, 0, 6, 3, &block);
    // No object has this ID. The second draw is skipped, while the first one still goes through.
    buffer->DrawProcedural(identity, 987656, 0, 0, 6, 3, nullptr);
    device.ClearCalls();
    Execute();
    ASSERT_EQ(device.Count("DrawProcedural"), 1u) << "the missing material's draw is skipped";
    // These are the last three numbers of the recorded call.
    EXPECT_EQ(device.CallsNamed("DrawProcedural")[0].arguments, "0, 6, 3");
    // Only the first draw carries a property block, so one copy of properties reaches the device.
    EXPECT_EQ(device.Count("SetShaderPropertiesCopied"), 1u);
}

TEST_F(CommandBufferExecutionTest, ExecutingFromScriptReleasesRightAway)
{
    const FastPropertyName name = FastPropertyName::FromName("_ExecutedNow");
    buffer->SetGlobalFloat(name.index, 4.0f);
    const int32_t temporary = FastPropertyName::FromName("_ExecutedNowTemp").index;
    ASSERT_TRUE(buffer->GetTemporaryRT(temporary, SmallTarget(), 1, false));
    // Runs the buffer on the default context and gives its temporary textures back itself, so no
    // ReleaseAfterExecution follows.
    ExecuteCommandBufferNow(*buffer);
    const int32_t index = context->properties->Find(name, kShaderPropFloat);
    // Find answers -1 for a missing name, which is no valid index for GetFloatAt, so the test has
    // to stop here in that case.
    ASSERT_NE(index, -1);
    EXPECT_EQ(context->properties->GetFloatAt(index), 4.0f);
    EXPECT_EQ(buffer->GetActiveTempRTs(), nullptr);
    EXPECT_EQ(GetTempRenderTexturePool()->GetTakenCount(), 0);
}

TEST_F(CommandBufferExecutionTest, MatricesAndDepthBiasComeBackUnlessKept)
{
    Matrix4x4f view;
    view.SetIdentity();
    // Element 12 is the x translation, a single number that tells this view from the identity.
    view.m_Data[12] = 5.0f;
    // Only the view is given; the other matrix is passed as null.
    buffer->SetViewProjectionMatrices(nullptr, &view);
    buffer->SetGlobalDepthBias(3.0f, 4.0f);
    // Recording has not touched the device, so this sets the state that a restoring run must bring
    // back.
    device.SetViewMatrix(identity);
    device.SetDepthBias(0.0f, 0.0f);
    struct Case
    {
        uint32_t flags;
        float expectedViewX;
        float expectedBias;
    };
    // The order matters. The restoring run comes first and ends at 0 and 0; the keeping run leaves
    // 5 and 3 on the device, and a restoring run after it would bring back those values instead.
    for (const Case& c : {Case{0, 0.0f, 0.0f}, Case{kExecuteDontRestoreState, 5.0f, 3.0f}})
    {
        Execute(c.flags);
        float bias = -1.0f;
        float slope = -1.0f;
        device.GetDepthBias(bias, slope);
        EXPECT_EQ(device.GetViewMatrix().m_Data[12], c.expectedViewX) << c.flags;
        EXPECT_EQ(bias, c.expectedBias) << c.flags;
    }
}

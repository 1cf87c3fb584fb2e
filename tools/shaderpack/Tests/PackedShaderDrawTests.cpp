// Packed shaders drawn by the real GL device on Mesa's software renderer: a shader packed here,
// written by the engine's writer and read back through the persistent manager draws its colour;
// one whose fragment code does not compile takes the error shader of the built-in resource file.
// Each case runs in a child: the device, the capabilities and the object managers are
// process-wide.
#include <gtest/gtest.h>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/CurrentDirectory.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/ConstantBuffersGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/Testing/GLES/GLTestSupport.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "tools/data-folder-builder/DataFolderBuilder.h"
#include "tools/shaderpack/ShaderPack.h"

namespace
{
const char kUnlitDescription[] = R"({
    "name": "Test/Unlit",
    "properties": [{"name": "_Color", "description": "Colour", "type": "color", "value": [1, 0, 0, 1]}],
    "subShaders": [{"passes": [{"name": "UNLIT", "tags": {"LightMode": "Always"}, "program": "%s", "state": {"zTest": 8, "zWrite": 0, "cull": 0}}]}]
})";

const char kUnlitSource[] =
    "uniform vec4 _Color;\n"
    "#ifdef VERTEX\n"
    "in vec4 in_POSITION0;\n"
    "void main() { gl_Position = vec4(in_POSITION0.xy, 0.0, 1.0); }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "out vec4 SV_Target0;\n"
    "void main() { SV_Target0 = _Color; }\n"
    "#endif\n";

const char kBrokenSource[] =
    "uniform vec4 _Color;\n"
    "#ifdef VERTEX\n"
    "in vec4 in_POSITION0;\n"
    "void main() { gl_Position = vec4(in_POSITION0.xy, 0.0, 1.0); }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "out vec4 SV_Target0;\n"
    "void main() { SV_Target0 = undeclaredColour; }\n"
    "#endif\n";

bool WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    return bool(out);
}

// Packs the unlit description with `source` and writes it as the one object of `path`.
bool WriteUnlitShader(const std::string& folder, const char* sourceName, const char* source, const std::string& path)
{
    char description[1024];
    snprintf(description, sizeof(description), kUnlitDescription, sourceName);
    if (!WriteText(folder + "/" + sourceName, source))
        return false;
    shaderpack::PackedShader packed;
    if (!shaderpack::PackShaderDescription(description, folder, packed))
        return false;
    // With a manager of its own, so that the manager that reads starts afresh.
    CreatePersistentManager();
    const bool written = shaderpack::WritePackedShaderFile(packed, path);
    DestroyPersistentManager();
    return written;
}

Shader* LoadShader(const std::string& path)
{
    Object* object = DereferenceInstanceID(GetPersistentManager().GetInstanceIDFromPathAndLocalID(path.c_str(), 1));
    return object != nullptr && object->IsDerivedFrom(Shader::GetTypeStatic()) ? static_cast<Shader*>(object) : nullptr;
}

// Clears the target to blue, draws a triangle covering it with the shader's first pass and reads
// the centre.
bool DrawFullScreen(GfxDeviceGLES& device, Shader& shader, uint8_t centre[4])
{
    ParsedShader* parsed = shader.GetParsedForm();
    if (parsed == nullptr || parsed->GetSubShaderCount() == 0 || parsed->GetSubShader(0).GetPassCount() == 0)
        return false;
    RectInt viewport;
    viewport.width = EglContext::kSurfaceSize;
    viewport.height = EglContext::kSurfaceSize;
    device.SetViewport(viewport);
    const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    device.Clear(kClearColor | kClearDepth, blue, 1.0f, 0);

    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetWorldMatrix(identity);
    device.SetViewMatrix(identity);
    device.SetProjectionMatrix(identity);

    ShaderPropertySheet global(kMemShader);
    ShaderPassContext context;
    context.properties = &global;
    if (parsed->GetSubShader(0).GetPass(0)->ApplyPass(0, parsed->m_DefaultProperties, context, &shader, nullptr, nullptr, nullptr) < 0)
        return false;
    // Both windings, so that the pass's culling keeps one of them.
    device.ImmediateBegin(kPrimitiveTriangles, 1);
    device.ImmediateVertex(-1.0f, -1.0f, 0.0f);
    device.ImmediateVertex(3.0f, -1.0f, 0.0f);
    device.ImmediateVertex(-1.0f, 3.0f, 0.0f);
    device.ImmediateVertex(-1.0f, -1.0f, 0.0f);
    device.ImmediateVertex(-1.0f, 3.0f, 0.0f);
    device.ImmediateVertex(3.0f, -1.0f, 0.0f);
    device.ImmediateEnd();
    return device.CaptureScreenshot(EglContext::kSurfaceSize / 2, EglContext::kSurfaceSize / 2, 1, 1, centre);
}

// Exit codes: 0 passed (or no pbuffer to read back), 10 + n setup step n failed, 20 + n check n.
int DrawPackedShaders()
{
    playertests::EnsurePlayerObjectModel();
    InstallPooledBufferLayerGLES();
    InstallGpuProgramGLESFactory();
    InstallProgramValuesWriter();
    DeviceOnEgl run(EglContextApi::DesktopCore45);
    if (!run.Ready() || !run.egl.HasSurface())
        return 0;
    ConsoleCapture quiet;
    GLES_CHILD_CHECK(run.device->Init(12), 11);
    GfxDeviceGLES& device = *run.device;
    SetGfxDevice(&device);
    SetThreadGfxDevice(&device);
    SetRealGfxDevice(&device);

    SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
    CreateFileSystem();
    TemporaryFolder folder;
    databuilder::DataFolderDescription description;
    databuilder::SceneDescription main;
    main.path = "Assets/Main.scene";
    description.scenes = {main};
    description.builtinResources = true;
    GLES_CHILD_CHECK(databuilder::WriteDataFolder(folder.Path(), description), 12);
    const std::string unlitPath = folder.Path() + "/unlit.assets";
    const std::string brokenPath = folder.Path() + "/broken.assets";
    GLES_CHILD_CHECK(WriteUnlitShader(folder.Path(), "Unlit.glsl", kUnlitSource, unlitPath), 13);
    GLES_CHILD_CHECK(WriteUnlitShader(folder.Path(), "Broken.glsl", kBrokenSource, brokenPath), 14);

    SetCurrentDirectory(folder.Path().c_str());
    CreateAsyncReadManager();
    CreatePersistentManager();
    GetPersistentManager().AddPathRedirect("library/tovan default resources", (folder.Path() + "/Resources/tovan default resources").c_str());
    CreateBuiltinResourceManager();
    InitializeBuiltinResources();
    LoadErrorShader();
    Shader* errorShader = GetErrorShaderIfLoaded();
    GLES_CHILD_CHECK(errorShader != nullptr, 15);

    Shader* unlit = LoadShader(unlitPath);
    GLES_CHILD_CHECK(unlit != nullptr, 21);
    GLES_CHILD_CHECK(unlit->IsSupported(), 22);
    uint8_t pixel[4] = {};
    GLES_CHILD_CHECK(DrawFullScreen(device, *unlit, pixel), 23);
    GLES_CHILD_CHECK(pixel[0] == 255 && pixel[1] == 0 && pixel[2] == 0 && pixel[3] == 255, 24);

    Shader* broken = LoadShader(brokenPath);
    GLES_CHILD_CHECK(broken != nullptr, 25);
    GLES_CHILD_CHECK(!broken->IsSupported(), 26);
    GLES_CHILD_CHECK(broken->GetParsedForm() == errorShader->GetParsedForm(), 27);
    GLES_CHILD_CHECK(DrawFullScreen(device, *broken, pixel), 28);
    GLES_CHILD_CHECK(pixel[0] == 255 && pixel[1] == 0 && pixel[2] == 255 && pixel[3] == 255, 29);

    SetRealGfxDevice(nullptr);
    SetThreadGfxDevice(nullptr);
    SetGfxDevice(nullptr);
    fflush(stderr);
    // The child ends here: the managers and the device go with the process.
    _exit(0);
}
}

TEST(PackedShaderDraw, UnlitShaderDrawsItsColourAndABrokenOneTheErrorShader)
{
    ChildResult result = RunInChild([]() { return DrawPackedShaders(); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// The built-in shaders of a builder-written data folder: packed from the project's sources at
// their local identifiers, loaded through the built-in resources, with the running renderer's
// programs available while they are parsed.
#include <gtest/gtest.h>
#include <map>
#include <string>
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/GfxDevice/Interface/ComputeSkinning.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/NullGfxDevice.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Files/CurrentDirectory.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Shaders/GpuProgramBlob.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/ShaderRuntime/ComputeShader.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "tools/data-folder-builder/DataFolderBuilder.h"

namespace
{
// Writes a data folder with the built-in resources, brings up the file, persistent and resource
// managers over it, and checks the shaders that load from it. The fixture installs a parse hook,
// so a shader parsed during a test leaves its pass count and first GPU program in a map keyed by
// shader name, which the test body reads afterwards. That map is global to the process and is
// emptied before each test. The compute shader test instead needs a graphics device in place
// before loading, and reads the kernels from the loaded object itself.
struct ParsedBuiltinShader
{
    // Stays 0 for a name that was not parsed: looking it up with operator[] creates a default
    // record, so the expected counts of 1 and 8 fail.
    int passes = 0;
    uint32_t firstProgramType = 0;
    std::string firstProgramCode;
};
std::map<std::string, ParsedBuiltinShader> s_ParsedBuiltins;

// Records what each shader carries while it is parsed; builds one sub-shader of its passes.
ParsedShader* RecordBuiltinShader(SerializedShader& serialized, dynamic_array<PPtr<Shader>>&, bool, Shader* shader)
{
    // The reference stays valid while other names are added to the map. A second parse under the
    // same name writes into the same record.
    ParsedBuiltinShader& record = s_ParsedBuiltins[serialized.m_Name.c_str()];
    ParsedShader* parsed = TOVAN_NEW(ParsedShader, kMemShader)();
    SubShader* subShader = TOVAN_NEW(SubShader, kMemShader)();
    // The passes of all stored sub-shaders go into one: two sub-shaders with 3 and 5 passes would
    // be recorded as 8.
    for (const SerializedSubShader& stored : serialized.m_SubShaders)
        for (size_t i = 0; i < stored.m_Passes.size(); ++i)
            subShader->AppendPass(TOVAN_NEW(ShaderPass, kMemShader)(kShaderPassNormal));
    record.passes = subShader->GetPassCount();
    parsed->AppendSubShader(subShader);
    const uint8_t* entry = nullptr;
    uint32_t length = 0;
    // The program has to be read during parsing, since the platform blob is expected to be empty
    // once loading is done. Without an entry 0 a new record keeps type 0 and empty code.
    if (shader->GetPlatformBlobEntry(0, &entry, &length))
    {
        // Read ahead of the full parse, so the type is recorded even when Parse returns null.
        record.firstProgramType = GpuProgramBlob::ReadProgramType(entry, entry + length);
        if (SerializedSubProgram* program = GpuProgramBlob::Parse(entry, entry + length))
        {
            // Copied because the program is released on the next line while the record lives on.
            record.firstProgramCode.assign(program->m_ProgramCode.begin(), program->m_ProgramCode.end());
            GpuProgramBlob::Release(program);
        }
    }
    return parsed;
}

class BuiltinShaderFolder : public ::testing::Test
{
protected:
    // The order matters: the folder must exist before it becomes the current directory, and the
    // path redirect needs the persistent manager and has to stand before the built-in resources
    // are initialized.
    void SetUp() override
    {
        playertests::EnsurePlayerObjectModel();
        SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
        CreateFileSystem();
        databuilder::DataFolderDescription description;
        databuilder::SceneDescription main;
        main.path = "Assets/Main.scene";
        description.scenes = {main};
        description.builtinResources = true;
        ASSERT_TRUE(databuilder::WriteDataFolder(m_Folder.Path(), description));
        SetCurrentDirectory(m_Folder.Path().c_str());
        CreateAsyncReadManager();
        CreatePersistentManager();
        GetPersistentManager().AddPathRedirect("library/tovan default resources", (m_Folder.Path() + "/Resources/tovan default resources").c_str());
        CreateBuiltinResourceManager();
        InitializeBuiltinResources();
        // Must be in place before a test asks for a shader, because a parse without the hook
        // leaves no record.
        SetParsedShaderBuilder(&RecordBuiltinShader);
        s_ParsedBuiltins.clear();
    }
    // Goes back from the resources to the file system. The error placeholder is the error shader's
    // own parsed form, so it is released before the resources are destroyed.
    void TearDown() override
    {
        SetParsedShaderBuilder(nullptr);
        ReleaseErrorPlaceholder();
        GetBuiltinResourceManager().DestroyAllResources();
        DestroyBuiltinResourceManager();
        DestroyPersistentManager();
        DestroyAsyncReadManager();
        ResetCurrentDirectory();
        DestroyFileSystem();
        SetLocalFileSystemFactory(nullptr);
    }
    // GoogleTest destroys the fixture after TearDown, so the folder object outlives the managers
    // that read from it.
    TemporaryFolder m_Folder;
};
}

TEST_F(BuiltinShaderFolder, ThePackedShadersLoadAtTheirLocalIdentifiers)
{
    Shader* error = GetErrorShader();
    ASSERT_NE(error, nullptr);
    Shader* clear = GetClearShader();
    ASSERT_NE(clear, nullptr);
    Shader* colored = static_cast<Shader*>(GetBuiltinResourceManager().GetResource(Shader::GetTypeStatic(), core::string("Internal-Colored.shader")));
    ASSERT_NE(colored, nullptr);
    // These identifiers have gaps between them, so a packer that simply numbered the shaders in
    // sequence would fail here.
    EXPECT_EQ(GetPersistentManager().FindLocalId(error->GetInstanceID()), 17);
    EXPECT_EQ(GetPersistentManager().FindLocalId(clear->GetInstanceID()), 68);
    EXPECT_EQ(GetPersistentManager().FindLocalId(colored->GetInstanceID()), 69);

    EXPECT_STREQ(error->GetName(), "Hidden/InternalErrorShader");
    // Compares pointers: the placeholder is the very parsed form of the error shader, not an equal
    // copy.
    EXPECT_EQ(GetErrorPlaceholder(), error->GetParsedForm());
    EXPECT_STREQ(clear->GetName(), "Hidden/InternalClear");
    EXPECT_TRUE(clear->IsSupported());
    EXPECT_STREQ(colored->GetName(), "Hidden/Internal-Colored");

    EXPECT_EQ(s_ParsedBuiltins["Hidden/InternalErrorShader"].passes, 1);
    EXPECT_EQ(s_ParsedBuiltins["Hidden/InternalClear"].passes, 8);
    EXPECT_EQ(s_ParsedBuiltins["Hidden/Internal-Colored"].passes, 1);
    // The null device reads the first slice: OpenGL Core programs.
    const ParsedBuiltinShader& coloredRecord = s_ParsedBuiltins["Hidden/Internal-Colored"];
    EXPECT_EQ(coloredRecord.firstProgramType, 6u);
    // With a start position of 0, rfind can match at index 0 or not at all, which makes this a
    // test that the code begins with the version line.
    EXPECT_EQ(coloredRecord.firstProgramCode.rfind("#version 150\n", 0), 0u) << coloredRecord.firstProgramCode;
    EXPECT_NE(coloredRecord.firstProgramCode.find("in_COLOR0"), std::string::npos);
    EXPECT_TRUE(clear->GetPlatformBlob().empty()) << "freed once parsed";
}

// The skinning compute shader is found by the name the table stores (the one its device-side
// lookup uses), holding the twelve kernels in the order the device numbers them.
namespace
{
// A failed ASSERT leaves this helper alone, so the calling test still goes on to its cleanup.
void CheckSkinningShader(ComputeShader& shader)
{
    EXPECT_EQ(GetPersistentManager().FindLocalId(shader.GetInstanceID()), 17000);
    EXPECT_STREQ(shader.GetName(), "internalskinning.compute");
    ASSERT_FALSE(shader.GetVariants().empty());
    const ComputeShaderVariant& variant = shader.GetVariants()[0];
    EXPECT_EQ(variant.targetRenderer, 17);
    EXPECT_EQ(variant.targetLevel, 10);
    // Guards the loop below, which indexes the kernels up to this count.
    ASSERT_EQ(variant.kernels.size(), size_t(kSkinningKernelCount));
    const char* const names[] = {"Skin1Bone", "Skin1BoneNormal", "Skin1BoneTangent", "Skin1BoneNormalTangent",
                                 "Skin2Bones", "Skin2BonesNormal", "Skin2BonesTangent", "Skin2BonesNormalTangent",
                                 "Skin4Bones", "Skin4BonesNormal", "Skin4BonesTangent", "Skin4BonesNormalTangent"};
    // The index encodes the variant: each group of four shares a bone count, bit 0 adds normals
    // and bit 1 adds tangents. For k = 6 that is 2 bones with tangents, matching
    // Skin2BonesTangent.
    for (int32_t k = 0; k < kSkinningKernelCount; ++k)
    {
        EXPECT_EQ(variant.kernels[size_t(k)].name, FastPropertyName::FromName(names[k])) << k;
        const std::string code(variant.kernels[size_t(k)].code.begin(), variant.kernels[size_t(k)].code.end());
        const int bones = k < 4 ? 1 : (k < 8 ? 2 : 4);
        const std::string defines = "#version 430\n#define SKIN_BONES " + std::to_string(bones) + "\n" + ((k & 1) != 0 ? "#define SKIN_NORMAL\n" : "") +
                                    ((k & 2) != 0 ? "#define SKIN_TANGENT\n" : "");
        // Checks the start of the source, so the order of the defines counts too: bones, then
        // normal, then tangent.
        EXPECT_EQ(code.rfind(defines, 0), 0u) << names[k];
        EXPECT_NE(code.find("local_size_x = 64"), std::string::npos);
    }
}
}

TEST_F(BuiltinShaderFolder, TheSkinningComputeShaderLoadsByTheTableNameWithItsTwelveKernels)
{
    BuiltinResourceManager& manager = GetBuiltinResourceManager();
    EXPECT_EQ(manager.FindInstanceID(ComputeShader::GetTypeStatic(), core::string("internal skinning.compute")), kInstanceIDNone);
    // A compute shader makes its kernels on the device when it loads: the null device takes them.
    const bool ownCaps = GetGraphicsCapsIfCreated() == nullptr;
    // Capabilities may already exist in this process; the flag makes the test destroy them at the
    // end only if it created them.
    if (ownCaps)
        CreateGraphicsCapsInstance();
    GfxDevice* device = CreateNullGfxDevice();
    SetGfxDevice(device);
    ComputeShader* shader = static_cast<ComputeShader*>(manager.GetResource(ComputeShader::GetTypeStatic(), core::string(kSkinningComputeShaderName)));
    // Not an ASSERT, because returning here would leave the device set and undeleted.
    EXPECT_NE(shader, nullptr);
    if (shader != nullptr)
        CheckSkinningShader(*shader);
    // Destroyed while the device that took its kernels is still current.
    if (shader != nullptr)
        DestroySingleObject(shader);
    // Cleared before the delete so that the global does not point at a freed device.
    SetGfxDevice(nullptr);
    TOVAN_DELETE(device, kMemGfxDevice);
    if (ownCaps)
        DestroyGraphicsCapsInstance();
}

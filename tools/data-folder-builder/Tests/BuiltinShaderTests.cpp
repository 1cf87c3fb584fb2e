// The built-in shaders of a builder-written data folder: packed from the project's sources at
// their local identifiers, loaded through the built-in resources, with the running renderer's
// programs available while they are parsed.
#include <gtest/gtest.h>
#include <map>
#include <string>
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/CurrentDirectory.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Shaders/GpuProgramBlob.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Runtime/ParsedShader.h"
#include "Runtime/Shaders/Runtime/Shader.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "tools/data-folder-builder/DataFolderBuilder.h"

namespace
{
struct ParsedBuiltinShader
{
    int passes = 0;
    uint32_t firstProgramType = 0;
    std::string firstProgramCode;
};
std::map<std::string, ParsedBuiltinShader> s_ParsedBuiltins;

// Records what each shader carries while it is parsed; builds one sub-shader of its passes.
ParsedShader* RecordBuiltinShader(SerializedShader& serialized, dynamic_array<PPtr<Shader>>&, bool, Shader* shader)
{
    ParsedBuiltinShader& record = s_ParsedBuiltins[serialized.m_Name.c_str()];
    ParsedShader* parsed = TOVAN_NEW(ParsedShader, kMemShader)();
    SubShader* subShader = TOVAN_NEW(SubShader, kMemShader)();
    for (const SerializedSubShader& stored : serialized.m_SubShaders)
        for (size_t i = 0; i < stored.m_Passes.size(); ++i)
            subShader->AppendPass(TOVAN_NEW(ShaderPass, kMemShader)(kShaderPassNormal));
    record.passes = subShader->GetPassCount();
    parsed->AppendSubShader(subShader);
    const uint8_t* entry = nullptr;
    uint32_t length = 0;
    if (shader->GetPlatformBlobEntry(0, &entry, &length))
    {
        record.firstProgramType = GpuProgramBlob::ReadProgramType(entry, entry + length);
        if (SerializedSubProgram* program = GpuProgramBlob::Parse(entry, entry + length))
        {
            record.firstProgramCode.assign(program->m_ProgramCode.begin(), program->m_ProgramCode.end());
            GpuProgramBlob::Release(program);
        }
    }
    return parsed;
}

class BuiltinShaderFolder : public ::testing::Test
{
protected:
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
        SetParsedShaderBuilder(&RecordBuiltinShader);
        s_ParsedBuiltins.clear();
    }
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
    EXPECT_EQ(GetPersistentManager().FindLocalId(error->GetInstanceID()), 17);
    EXPECT_EQ(GetPersistentManager().FindLocalId(clear->GetInstanceID()), 68);
    EXPECT_EQ(GetPersistentManager().FindLocalId(colored->GetInstanceID()), 69);

    EXPECT_STREQ(error->GetName(), "Hidden/InternalErrorShader");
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
    EXPECT_EQ(coloredRecord.firstProgramCode.rfind("#version 150\n", 0), 0u) << coloredRecord.firstProgramCode;
    EXPECT_NE(coloredRecord.firstProgramCode.find("in_COLOR0"), std::string::npos);
    EXPECT_TRUE(clear->GetPlatformBlob().empty()) << "freed once parsed";
}

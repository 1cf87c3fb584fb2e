// shaderpack DESCRIPTION.json OUTPUT [SOURCE_FOLDER]: packs one shader description and the GLSL
// sources it names (from SOURCE_FOLDER, by default the description's own folder) into a serialized
// file holding one Shader, or one ComputeShader for a description that lists "kernels".
#include <cstdio>
#include <string>
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Objects/ToolObjectModel.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "tools/shaderpack/ComputeShaderPack.h"
#include "tools/shaderpack/ShaderPack.h"

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4)
    {
        fprintf(stderr, "usage: %s DESCRIPTION.json OUTPUT [SOURCE_FOLDER]\n", argv[0]);
        return 2;
    }
    std::string description = argv[1];
    std::string sourceFolder = argc == 4 ? argv[3] : description.substr(0, description.find_last_of('/') == std::string::npos ? 0 : description.find_last_of('/'));
    if (sourceFolder.empty())
        sourceFolder = ".";
    if (!InitializeObjectModelForTool())
        return 1;
    SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
    CreateFileSystem();
    CreatePersistentManager();
    std::string json;
    FILE* file = fopen(description.c_str(), "rb");
    if (file != nullptr)
    {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0)
            json.append(buffer, n);
        fclose(file);
    }
    shaderpack::PackedShader packed;
    bool ok = shaderpack::IsComputeShaderDescription(json)
                  ? shaderpack::PackComputeShaderFile(description, sourceFolder, argv[2])
                  : shaderpack::PackShaderFile(description, sourceFolder, packed) && shaderpack::WritePackedShaderFile(packed, argv[2]);
    DestroyPersistentManager();
    DestroyFileSystem();
    if (!ok)
    {
        fprintf(stderr, "error: '%s' could not be packed into '%s'\n", argv[1], argv[2]);
        return 1;
    }
    return 0;
}

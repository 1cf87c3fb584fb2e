#include "tools/shaderpack/ComputeShaderPack.h"
#include <cstdio>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/SerializedFileWriter.h"
#include "Runtime/Shaders/ShaderModule.h"
#include "Runtime/ShaderRuntime/ComputeShader.h"
#include "Runtime/Transfer/JSON/RapidJSON.h"

namespace shaderpack
{
namespace
{
const int32_t kDefaultRenderer = 17;
const int32_t kDefaultLevel = 12;

bool ReadComputeFile(const std::string& path, std::string& out)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    char buffer[65536];
    size_t n;
    out.clear();
    while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0)
        out.append(buffer, n);
    const bool ok = ferror(file) == 0;
    fclose(file);
    return ok;
}

std::string StringMember(const JSONValue& object, const char* name)
{
    auto it = object.FindMember(name);
    return it != object.MemberEnd() && it->value.IsString() ? std::string(it->value.GetString()) : std::string();
}

// The kernel's defines go right after the version line, which GLSL wants first.
void InsertDefines(std::string& source, const std::string& defines)
{
    if (defines.empty())
        return;
    size_t at = 0;
    if (source.compare(0, 8, "#version") == 0)
    {
        if (source.find('\n') == std::string::npos)
            source += '\n';
        at = source.find('\n') + 1;
    }
    source.insert(at, defines);
}

bool PackKernel(const JSONValue& json, const std::string& sourceFolder, ComputeShaderKernel& kernel)
{
    const std::string name = json.IsObject() ? StringMember(json, "name") : std::string();
    const std::string program = json.IsObject() ? StringMember(json, "program") : std::string();
    if (name.empty() || program.empty())
    {
        ErrorString("shaderpack: a kernel needs a \"name\" and a \"program\"");
        return false;
    }
    std::string source;
    if (!ReadComputeFile(sourceFolder + "/" + program, source))
    {
        ErrorStringFormat("shaderpack: the kernel source '%s' cannot be read from '%s'", program.c_str(), sourceFolder.c_str());
        return false;
    }
    std::string defines;
    auto list = json.FindMember("defines");
    if (list != json.MemberEnd())
    {
        if (!list->value.IsArray())
        {
            ErrorStringFormat("shaderpack: the \"defines\" of kernel '%s' must be a list of strings", name.c_str());
            return false;
        }
        for (const JSONValue& define : list->value.GetArray())
        {
            if (!define.IsString() || define.GetStringLength() == 0)
            {
                ErrorStringFormat("shaderpack: the \"defines\" of kernel '%s' must be a list of strings", name.c_str());
                return false;
            }
            defines += "#define ";
            defines += define.GetString();
            defines += "\n";
        }
    }
    InsertDefines(source, defines);
    kernel.name = FastPropertyName::FromName(name.c_str());
    kernel.code.assign(reinterpret_cast<const uint8_t*>(source.data()), reinterpret_cast<const uint8_t*>(source.data()) + source.size());
    return true;
}
}

bool IsComputeShaderDescription(const std::string& descriptionJson)
{
    JSONDocument document;
    document.Parse(descriptionJson.c_str());
    return !document.HasParseError() && document.IsObject() && document.HasMember("kernels");
}

bool PackComputeShaderDescription(const std::string& descriptionJson, const std::string& sourceFolder, ComputeShader& out)
{
    InitializeShaderModule();
    FastPropertyName::InitializeRegistry();
    JSONDocument document;
    document.Parse(descriptionJson.c_str());
    if (document.HasParseError() || !document.IsObject())
    {
        ErrorString("shaderpack: the compute description is not a JSON object");
        return false;
    }
    const std::string name = StringMember(document, "name");
    auto kernels = document.FindMember("kernels");
    if (name.empty() || kernels == document.MemberEnd() || !kernels->value.IsArray() || kernels->value.Empty())
    {
        ErrorString("shaderpack: a compute description needs a \"name\" and a non-empty \"kernels\" list");
        return false;
    }
    ComputeShaderVariant packed;
    packed.resourcesResolved = false;
    for (const JSONValue& kernel : kernels->value.GetArray())
    {
        if (!PackKernel(kernel, sourceFolder, packed.kernels.emplace_back()))
            return false;
    }
    out.SetName(name.c_str());
    out.GetVariants().clear();
    auto variants = document.FindMember("variants");
    if (variants == document.MemberEnd())
    {
        packed.targetRenderer = kDefaultRenderer;
        packed.targetLevel = kDefaultLevel;
        out.GetVariants().push_back(packed);
        return true;
    }
    if (!variants->value.IsArray())
    {
        ErrorString("shaderpack: \"variants\" must be a list");
        return false;
    }
    for (const JSONValue& variant : variants->value.GetArray())
    {
        auto renderer = variant.IsObject() ? variant.FindMember("renderer") : variant.MemberEnd();
        auto level = variant.IsObject() ? variant.FindMember("level") : variant.MemberEnd();
        if (!variant.IsObject() || renderer == variant.MemberEnd() || !renderer->value.IsInt() || level == variant.MemberEnd() || !level->value.IsInt())
        {
            ErrorString("shaderpack: a variant needs a numeric \"renderer\" and \"level\"");
            return false;
        }
        packed.targetRenderer = renderer->value.GetInt();
        packed.targetLevel = level->value.GetInt();
        out.GetVariants().push_back(packed);
    }
    return true;
}

bool PackComputeShaderDescriptionFile(const std::string& descriptionPath, const std::string& sourceFolder, ComputeShader& out)
{
    std::string json;
    if (!ReadComputeFile(descriptionPath, json))
    {
        ErrorStringFormat("shaderpack: the description '%s' cannot be read", descriptionPath.c_str());
        return false;
    }
    return PackComputeShaderDescription(json, sourceFolder, out);
}

bool PackComputeShaderFile(const std::string& descriptionPath, const std::string& sourceFolder, const std::string& outputPath)
{
    PersistentManager& manager = GetPersistentManager();
    const int32_t fileIndex = manager.FindFileIndex(outputPath.c_str(), true);
    const InstanceID id = manager.GetOrCreateInstanceID(fileIndex, 1);
    Object* object = Object::Produce(ComputeShader::GetTypeStatic(), ComputeShader::GetTypeStatic(), id, kMemBaseObject, kCreateObjectFromNonMainThread);
    if (object == nullptr)
        return false;
    bool written = PackComputeShaderDescriptionFile(descriptionPath, sourceFolder, *static_cast<ComputeShader*>(object));
    if (written)
    {
        SerializedFileWriter writer;
        manager.SetActiveFileIndex(1, fileIndex);
        writer.AddObject(1, *object);
        manager.ClearActiveFileIndex(1);
        written = writer.WriteToFile(outputPath.c_str());
    }
    DeleteUnregisteredObject(object);
    return written;
}
}

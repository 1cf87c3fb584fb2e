/*
 * Describes shaders in code, awakens them and supplies the builder that turns a serialized form
 * into a parsed one. FillSerializedShader writes a description into the serialized form;
 * BuildForTests, once EnsureShaderObjectModel has installed it, copies such a form and appends
 * clones of the fallback's sub-shaders. Run counts and console text live in file-wide statics, so
 * the whole test process shares them.
 */
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include "Runtime/Core/Logging/LogOutput.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"

namespace shaderruntimetests
{
const char kUnsupportedShaderName[] = "Custom/Foo";

namespace
{
std::map<std::string, int> s_BuilderRuns;
std::string* s_Console = nullptr;

// The run is counted before anything can fail, so null results count too. Own sub-shaders come
// first, then the fallback's: one of its own and two from the fallback give three.
ParsedShader* BuildForTests(SerializedShader& serialized, dynamic_array<PPtr<Shader>>& dependencies, bool baked, Shader* shader)
{
    ++s_BuilderRuns[serialized.m_Name.c_str()];
    if (serialized.m_Name == kUnsupportedShaderName)
        return nullptr;
    ParsedShader* parsed = TOVAN_NEW(ParsedShader, kMemShader)();
    parsed->m_Name = serialized.m_Name;
    // A shader that names itself as fallback keeps an empty fallback name, so the lookup below is
    // skipped.
    if (serialized.m_FallbackName != serialized.m_Name)
        parsed->m_FallbackName = serialized.m_FallbackName;
    for (const SerializedShaderDependency& d : serialized.m_Dependencies)
        parsed->m_Dependencies.push_back(ShaderDependencyEntry{d.from, d.to});
    for (const SerializedSubShader& stored : serialized.m_SubShaders)
    {
        SubShader* subShader = TOVAN_NEW(SubShader, kMemShader)();
        subShader->m_Tags = stored.m_Tags;
        subShader->m_LOD = stored.m_LOD;
        for (const SerializedPass& storedPass : stored.m_Passes)
        {
            ShaderPass* pass = TOVAN_NEW(ShaderPass, kMemShader)(kShaderPassNormal);
            pass->m_Name = storedPass.m_State.m_Name;
            pass->m_Tags = storedPass.m_Tags;
            pass->ParseLightModeAndFlags();
            subShader->AppendPass(pass);
        }
        parsed->AppendSubShader(subShader);
    }
    // Sub-shaders are cloned so that the two forms share no objects. A fallback that isn't found
    // or has no parsed form adds nothing.
    if (!parsed->m_FallbackName.empty())
        if (Shader* fallback = FindReferencedShader(parsed->m_FallbackName, dependencies, baked))
            if (ParsedShader* fallbackForm = fallback->GetParsedForm())
                for (int32_t i = 0; i < fallbackForm->GetSubShaderCount(); ++i)
                    parsed->AppendSubShader(SubShader::Clone(fallbackForm->GetSubShader(i)));
    (void)shader;
    // Reached when neither the shader nor its fallback gave a sub-shader; the caller gets only
    // null, so the form is freed here.
    if (parsed->GetSubShaderCount() == 0)
    {
        TOVAN_DELETE(parsed, kMemShader);
        return nullptr;
    }
    return parsed;
}

bool RecordConsole(int32_t type, const char* format, va_list args)
{
    if (s_Console != nullptr && type == kLogOutputConsole)
    {
        // Longer messages are cut to 1023 characters plus the terminator. The arguments are
        // consumed only on this path and are still unread when true is returned.
        char buffer[1024];
        vsnprintf(buffer, sizeof(buffer), format, args);
        *s_Console += buffer;
        return false;
    }
    return true;
}

void FillTags(SerializedTagMap& map, const std::vector<std::pair<std::string, std::string>>& tags)
{
    for (const auto& tag : tags)
        map.tags[ShaderTagNameToID(tag.first.c_str())] = ShaderTagNameToID(tag.second.c_str());
}
}

void EnsureShaderObjectModel()
{
    EnsureShaderRuntime();
    testclasses::EnsureObjectModel();
    static bool s_Done = [] {
        InitializeManagerContextTypes();
        return true;
    }();
    (void)s_Done;
    // Set on every call, outside the once-only block, so a builder installed in between is
    // replaced.
    SetParsedShaderBuilder(&BuildForTests);
}

void FillSerializedShader(SerializedShader& serialized, const std::string& name, const std::vector<SubShaderDesc>& subShaders, const std::string& fallback)
{
    // The names are overwritten but sub-shaders are appended, so a form filled twice holds both
    // sets.
    serialized.m_Name = name.c_str();
    serialized.m_FallbackName = fallback.c_str();
    for (const SubShaderDesc& desc : subShaders)
    {
        SerializedSubShader& subShader = serialized.m_SubShaders.emplace_back();
        subShader.m_LOD = desc.lod;
        FillTags(subShader.m_Tags, desc.tags);
        for (const PassDesc& passDesc : desc.passes)
        {
            SerializedPass& pass = subShader.m_Passes.emplace_back();
            pass.m_State.m_Name = passDesc.name.c_str();
            FillTags(pass.m_Tags, passDesc.tags);
        }
    }
}

Shader* MakeReadShader(const std::string& name, const std::vector<SubShaderDesc>& subShaders, const std::string& fallback)
{
    Shader* shader = NewObject<Shader>();
    FillSerializedShader(*shader->GetSerializedForm(), name, subShaders, fallback);
    shader->AwakeFromLoadThreaded();
    return shader;
}

Shader* MakeLoadedShader(const std::string& name, const std::vector<SubShaderDesc>& subShaders, const std::string& fallback)
{
    Shader* shader = MakeReadShader(name, subShaders, fallback);
    shader->AwakeFromLoad(kDidLoadFromDisk);
    return shader;
}

Shader* InstallErrorShader()
{
    CreatePersistentManager();
    CreateBuiltinResourceManager();
    GetBuiltinResourceManager().InitializeResources();
    InstanceID id = GetBuiltinResourceManager().FindInstanceID(Shader::GetTypeStatic(), core::string("Internal-ErrorShader.shader"));
    // The object is made under the instance ID that the builtin resources give for this file name,
    // so their manager must be set up first.
    Shader* shader = static_cast<Shader*>(Object::Produce(Shader::GetTypeStatic(), Shader::GetTypeStatic(), id, kMemBaseObject, kCreateObjectDefault));
    // One sub-shader with one untagged pass: with no sub-shader and no fallback, BuildForTests
    // would answer null.
    SubShaderDesc magenta;
    magenta.passes.push_back(PassDesc());
    FillSerializedShader(*shader->GetSerializedForm(), "Hidden/InternalErrorShader", {magenta});
    shader->AwakeFromLoadThreaded();
    shader->AwakeFromLoad(kDidLoadFromDisk);
    LoadErrorShader();
    return shader;
}

void UninstallErrorShader()
{
    // The pointer is fetched before the placeholder is released; the managers go last, in reverse
    // order of creation.
    Shader* errorShader = GetErrorShaderIfLoaded();
    ReleaseErrorPlaceholder();
    if (errorShader != nullptr)
        DestroySingleObject(errorShader);
    DestroyBuiltinResourceManager();
    DestroyPersistentManager();
}

void RenameInBytes(dynamic_array<uint8_t>& bytes, const char* from, const char* to)
{
    const size_t length = strlen(from);
    // The bound is a sum, so an array shorter than the name gives no iteration instead of a
    // wrapped subtraction.
    for (size_t at = 0; at + length <= bytes.size(); ++at)
        if (memcmp(bytes.data() + at, from, length) == 0)
            memcpy(bytes.data() + at, to, length);
}

int BuilderRuns(const std::string& name)
{
    // Counts add up over the whole process; a name never built gives 0.
    return s_BuilderRuns[name];
}

ConsoleCapture::ConsoleCapture()
{
    // The string exists before the hook that writes to it, and the destructor undoes this in
    // reverse. Captures share one pointer, so only one may be alive at a time.
    s_Console = new std::string();
    SetLogOutputHook(&RecordConsole);
}

ConsoleCapture::~ConsoleCapture()
{
    SetLogOutputHook(nullptr);
    delete s_Console;
    s_Console = nullptr;
}

const std::string& ConsoleCapture::Text() const
{
    return *s_Console;
}
}

/*
 * Builds a ComputeShader, or a serialized file holding one, from a JSON description and GLSL
 * kernel files. The kernels are read once into a template variant that carries GLSL text, and that
 * template is copied for each listed renderer with only the renderer and level changed. The Vulkan
 * variant starts from the same template, then has each kernel compiled to SPIR-V and its bindings
 * read back from the module. Failures travel up as false and end the pack, while a kernel that
 * Vulkan turns down merely loses its code.
 */
#include "tools/shaderpack/ComputeShaderPack.h"
#include <cstdio>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/SerializedFileWriter.h"
#include "Runtime/Shaders/ShaderModule.h"
#include "Runtime/ShaderRuntime/ComputeShader.h"
#include "Runtime/GfxDevice/vulkan/VKHeaders.h"
#include "Runtime/GfxDevice/vulkan/VKSpirvReflection.h"
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/Transfer/JSON/RapidJSON.h"
#include "tools/shaderpack/VulkanProgramCompile.h"

namespace shaderpack
{
namespace
{
// Used only when the description has no "variants" member. An empty list does not bring this pair
// back: it leaves the shader with its Vulkan variant alone.
const int32_t kDefaultRenderer = 17;
const int32_t kDefaultLevel = 12;
// Loose uniforms of a Vulkan kernel form this constant buffer, in its own set so that it never
// meets the bindings a GL source gives its buffers and textures.
const char kVulkanGlobalsBlock[] = "ComputeGlobals";
// Set and binding are kept as text because they go straight into the compiler's argument list. Set
// 1, binding 0 comes back from the module as the binding word 0 | (1 << 16) = 65536.
const char kVulkanGlobalsSet[] = "1";
const char kVulkanGlobalsBinding[] = "0";

// Reads the file unchanged, in binary mode. On false, out may already hold the part that was read,
// so callers drop it.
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
    // fread returns 0 both at the end of the file and on an error, so only ferror tells a complete
    // read from a broken one. It has to be asked before fclose.
    const bool ok = ferror(file) == 0;
    fclose(file);
    return ok;
}

// A missing member and one that is not a string both come back empty, so callers test for one
// condition. The value must be an object, as FindMember requires it.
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
        // A source made of the version line alone has no newline, so one is added, or the first
        // #define would join that line. For "#version 430\nvoid main..." the newline is at 12 and
        // the defines go in at 13. Without a version line they go in at 0.
        if (source.find('\n') == std::string::npos)
            source += '\n';
        at = source.find('\n') + 1;
    }
    source.insert(at, defines);
}

// Fills only the kernel's name and its GLSL code. The resource lists stay empty here, and
// CompileVulkanKernel fills them for the Vulkan copy.
bool PackKernel(const JSONValue& json, const std::string& sourceFolder, ComputeShaderKernel& kernel)
{
    // FindMember needs an object, so any other JSON value gives two empty texts and ends in the
    // error below. Past that check json is known to be an object.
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
            // Each string is the rest of a #define line, so "SIZE 8" becomes "#define SIZE 8". An
            // empty string would leave a bare #define, which is not valid GLSL, and is refused.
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
    // The bytes are stored without a terminator. CompileVulkanKernel rebuilds the text from the
    // pointer and the size.
    kernel.code.assign(reinterpret_cast<const uint8_t*>(source.data()), reinterpret_cast<const uint8_t*>(source.data()) + source.size());
    return true;
}

// Binding words of the Vulkan device: the binding in bits 0-15, the set in bits 16-22, no stage
// bits (compute).
int32_t VulkanBindingWord(const SpirvDescriptor& descriptor) { return int32_t(descriptor.binding | (descriptor.set << 16)); }

// Both name slots take the same property, because the module gives a resource a single name.
ComputeShaderResource NamedResource(const core::string& name, int32_t bindPoint)
{
    const FastPropertyName property = FastPropertyName::FromName(name.c_str());
    return ComputeShaderResource{property, property, bindPoint, ComputeBufferCounter()};
}

// A uniform block of the kernel joins the variant's constant buffers (one per name, shared by
// the kernels that declare it); false when two kernels lay one name out differently.
bool AddVulkanConstantBuffer(const SpirvDescriptor& block, ComputeShaderVariant& variant, const std::string& kernelName)
{
    // The complete layout is built before the search, because an existing buffer of this name has
    // to be compared with it member by member.
    const FastPropertyName name = FastPropertyName::FromName(block.name.c_str());
    ComputeShaderCB buffer;
    buffer.name = name;
    buffer.byteSize = int32_t(block.blockSize);
    for (const SpirvBlockMember& member : block.members)
    {
        ComputeShaderParam& param = buffer.params.emplace_back();
        param.name = FastPropertyName::FromName(member.name.c_str());
        param.type = int32_t(member.kind);
        param.offset = int32_t(member.offset);
        param.arraySize = int32_t(member.arraySize);
        param.rowCount = int32_t(member.rows);
        param.colCount = int32_t(member.columns);
    }
    for (const ComputeShaderCB& existing : variant.constantBuffers)
    {
        if (existing.name != name)
            continue;
        // Layouts agree when the byte size, the member count and each member's name and offset
        // match in the same order. The sizes are compared first, so the loop never indexes past
        // the end of the existing list.
        bool same = existing.byteSize == buffer.byteSize && existing.params.size() == buffer.params.size();
        for (size_t i = 0; same && i < buffer.params.size(); ++i)
            same = existing.params[i].name == buffer.params[i].name && existing.params[i].offset == buffer.params[i].offset;
        if (!same)
            ErrorStringFormat("shaderpack: kernel '%s' lays out the constant buffer '%s' unlike an earlier kernel", kernelName.c_str(), block.name.c_str());
        return same;
    }
    // Reached only when no buffer has this name yet, which keeps the names in the list unique.
    variant.constantBuffers.push_back(buffer);
    return true;
}

// The kernel's GLSL (in its code) compiled to SPIR-V, with its bindings named from the module:
// uniform blocks are constant buffers, samplers textures, storage buffers and images random-write
// resources. A source that does not compile for Vulkan leaves the kernel without code (a warning
// says why): the device then refuses to dispatch it. False when the compiler cannot be run or the
// kernels disagree.
bool CompileVulkanKernel(ComputeShaderKernel& kernel, ComputeShaderVariant& variant)
{
    // The name and source are copied out first, since the code is cleared next and the source text
    // lives in it. Clearing this early means that each later return without a module leaves the
    // kernel empty, with no GLSL left behind.
    const std::string kernelName = kernel.name.GetName();
    const std::string source(reinterpret_cast<const char*>(kernel.code.data()), kernel.code.size());
    kernel.code.clear();
    // -V asks for Vulkan SPIR-V and -R relaxes the Vulkan rules so that loose uniforms are
    // accepted. --aml and --amb let the compiler assign the locations and bindings that the source
    // leaves out. The options are part of the cache key, so changing one leads to a fresh compile.
    const std::vector<std::string> options = {"-V", "-R", "--aml", "--amb", "--sdub", kVulkanGlobalsBlock, kVulkanGlobalsSet, kVulkanGlobalsBinding, "-q"};
    std::string spirv, report;
    const VulkanCompileResult compiled = CompileGlslStage(source, "comp", "COMPUTE", options, kernelName, std::string(), spirv, report);
    // A compiler that cannot run would fail for each kernel, so it ends the pack. A rejected
    // source concerns this kernel alone and counts as success below.
    if (compiled == kVulkanToolFailed)
        return false;
    if (compiled != kVulkanCompiled)
        return true;
    SpirvComputeReflection reflection;
    // The reflection takes a count of 32-bit words. CompileGlslStage only reports success for
    // modules of at least 20 bytes whose size is a multiple of 4, so the division loses nothing.
    if (!ReflectSpirvModule(reinterpret_cast<const uint32_t*>(spirv.data()), spirv.size() / 4, reflection))
    {
        WarningStringFormat("shaderpack: the Vulkan module of kernel '%s' declares resources the device cannot bind", kernelName.c_str());
        return true;
    }
    // GL keeps buffers, textures and images apart by kind; Vulkan binds them all in one space.
    for (size_t i = 0; i < reflection.descriptors.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (VulkanBindingWord(reflection.descriptors[i]) == VulkanBindingWord(reflection.descriptors[j]))
            {
                // Each pair is compared once, as j stays below i. A buffer and a texture both at
                // set 0, binding 0 are distinct in GL, yet both give the word 0 here. The check
                // runs before any list is filled, so returning leaves the kernel empty.
                WarningStringFormat("shaderpack: kernel '%s' binds '%s' and '%s' at set %u binding %u; give one of them a binding of its own for Vulkan",
                    kernelName.c_str(), reflection.descriptors[j].name.c_str(), reflection.descriptors[i].name.c_str(), reflection.descriptors[i].set,
                    reflection.descriptors[i].binding);
                return true;
            }
    for (const SpirvDescriptor& descriptor : reflection.descriptors)
    {
        // For example, binding 3 of set 1 gives 3 | (1 << 16) = 65539.
        const int32_t word = VulkanBindingWord(descriptor);
        switch (descriptor.type)
        {
            case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER:
                // The layout goes to the variant, where kernels share it, and the bind point goes
                // to the kernel, since two kernels may bind the same block at different places.
                if (!AddVulkanConstantBuffer(descriptor, variant, kernelName))
                    return false;
                kernel.cbs.push_back(NamedResource(descriptor.name, word));
                break;
            case VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER:
                kernel.textures.push_back(NamedResource(descriptor.name, word));
                break;
            case VK_DESCRIPTOR_TYPE_STORAGE_BUFFER:
            case VK_DESCRIPTOR_TYPE_STORAGE_IMAGE:
                kernel.outBuffers.push_back(NamedResource(descriptor.name, word));
                break;
            default:
                WarningStringFormat("shaderpack: kernel '%s' binds '%s' as a kind of resource the Vulkan device does not bind", kernelName.c_str(),
                    descriptor.name.c_str());
                // Earlier descriptors may already have filled these lists, so they are emptied to
                // keep a kernel without code from naming resources. Constant buffers already added
                // to the variant stay there.
                kernel.cbs.clear();
                kernel.textures.clear();
                kernel.outBuffers.clear();
                return true;
        }
    }
    for (int i = 0; i < 3; ++i)
        kernel.threadGroupSize[i] = reflection.localSize[i];
    // The code is assigned last, so a Vulkan kernel that has code also has its complete resource
    // lists and its thread group size.
    kernel.code.assign(reinterpret_cast<const uint8_t*>(spirv.data()), reinterpret_cast<const uint8_t*>(spirv.data()) + spirv.size());
    return true;
}

// The GL variant's kernels (their GLSL in code) compiled for the Vulkan device.
bool MakeVulkanVariant(const ComputeShaderVariant& packed, ComputeShaderVariant& out)
{
    // Works on a copy, because the template must keep its GLSL for the variants that are listed
    // after Vulkan.
    out = packed;
    out.targetRenderer = kGfxRendererVulkan;
    out.targetLevel = 0;
    out.resourcesResolved = true;
    // The list is emptied once, before the loop, and then grows across all kernels. That is how a
    // block declared by two kernels is found again and compared.
    out.constantBuffers.clear();
    for (ComputeShaderKernel& kernel : out.kernels)
        if (!CompileVulkanKernel(kernel, out))
            return false;
    return true;
}
}

bool IsComputeShaderDescription(const std::string& descriptionJson)
{
    JSONDocument document;
    document.Parse(descriptionJson.c_str());
    // The order of the tests matters: HasMember may only be asked of an object, and a document
    // that failed to parse is not one to look into.
    return !document.HasParseError() && document.IsObject() && document.HasMember("kernels");
}

bool PackComputeShaderDescription(const std::string& descriptionJson, const std::string& sourceFolder, ComputeShader& out)
{
    // Both registries have to be up before the first property name is made, which happens inside
    // PackKernel.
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
    // Read through the constant value: C++20 finds a mutable iterator's == ambiguous.
    const JSONValue& description = document;
    auto kernels = description.FindMember("kernels");
    if (name.empty() || kernels == description.MemberEnd() || !kernels->value.IsArray() || kernels->value.Empty())
    {
        ErrorString("shaderpack: a compute description needs a \"name\" and a non-empty \"kernels\" list");
        return false;
    }
    // The template that each variant is copied from. Its resources are marked unresolved, and
    // MakeVulkanVariant reverses that in its own copy.
    ComputeShaderVariant packed;
    packed.resourcesResolved = false;
    for (const JSONValue& kernel : kernels->value.GetArray())
    {
        // The kernel is created in place, so kernels keep the order of the description in each
        // variant.
        if (!PackKernel(kernel, sourceFolder, packed.kernels.emplace_back()))
            return false;
    }
    // The output is first touched here, after all the kernels were read, so a bad kernel entry or
    // a missing source leaves the caller's object with its former name and variants. Errors found
    // later can leave it partly filled.
    out.SetName(name.c_str());
    out.GetVariants().clear();
    // Every shader has its Vulkan variant, compiled from the same sources, as the graphics
    // shaders have their Vulkan programs; a listed variant of the Vulkan renderer is that one.
    bool vulkanPacked = false;
    auto addVulkanVariant = [&]() {
        // The flag is set before compiling. It records that the variant was placed, which both the
        // duplicate check and the final return rely on.
        vulkanPacked = true;
        return MakeVulkanVariant(packed, out.GetVariants().emplace_back());
    };
    auto variants = description.FindMember("variants");
    if (variants == description.MemberEnd())
    {
        packed.targetRenderer = kDefaultRenderer;
        packed.targetLevel = kDefaultLevel;
        out.GetVariants().push_back(packed);
        return addVulkanVariant();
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
        // A listed Vulkan variant takes its place in the list order. Its "level" must still be an
        // integer, but the value is not used: MakeVulkanVariant stores 0.
        if (renderer->value.GetInt() == kGfxRendererVulkan)
        {
            if (vulkanPacked)
            {
                ErrorString("shaderpack: the Vulkan renderer is listed twice in \"variants\"");
                return false;
            }
            if (!addVulkanVariant())
                return false;
            continue;
        }
        // Only these two fields change between rounds, and push_back copies the whole template, so
        // each GL variant holds the same kernels.
        packed.targetRenderer = renderer->value.GetInt();
        packed.targetLevel = level->value.GetInt();
        out.GetVariants().push_back(packed);
    }
    // When the list did not mention Vulkan, its variant is appended last, and its result decides
    // the outcome.
    return vulkanPacked || addVulkanVariant();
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
    // Identifier 1 within the output file must agree with the identifier given to
    // SetActiveFileIndex and AddObject below.
    const InstanceID id = manager.GetOrCreateInstanceID(fileIndex, 1);
    Object* object = Object::Produce(ComputeShader::GetTypeStatic(), ComputeShader::GetTypeStatic(), id, kMemBaseObject, kCreateObjectFromNonMainThread);
    if (object == nullptr)
        return false;
    // A failed pack skips the writer altogether, so nothing is written to the output path.
    bool written = PackComputeShaderDescriptionFile(descriptionPath, sourceFolder, *static_cast<ComputeShader*>(object));
    if (written)
    {
        SerializedFileWriter writer;
        // The active file index is set just around AddObject and cleared before the file is
        // written.
        manager.SetActiveFileIndex(1, fileIndex);
        writer.AddObject(1, *object);
        manager.ClearActiveFileIndex(1);
        written = writer.WriteToFile(outputPath.c_str());
    }
    // Runs after success and failure alike, because from Produce on this function owns the object.
    DeleteUnregisteredObject(object);
    return written;
}
}

/*
 * Packs a JSON shader description and its GLSL sources into a serialized shader plus a compressed
 * program blob, and writes both as an engine file. Each pass source is scanned as text for vertex
 * inputs and uniforms, then turned into one program entry per platform and keyword variant: GLSL
 * for the GL platforms, compiler output for Vulkan. Entries collect in one slice per platform, and
 * sub-programs refer to them by index, so their order must not change afterwards. Once all passes
 * are done, each slice with entries is laid out as a table and compressed.
 */
#include "tools/shaderpack/ShaderPack.h"
#include <cstdio>
#include <cstring>
#include "Runtime/Core/Compression/Compression.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/SerializedFileWriter.h"
#include "Runtime/Shaders/GpuProgramBlob.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderModule.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/TextureDimension.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/GfxDevice/Interface/GpuProgram.h"
#include "Runtime/Transfer/JSON/RapidJSON.h"
#include "tools/shaderpack/VulkanProgramCompile.h"

namespace shaderpack
{
namespace
{
// This order fixes the order of the slices, and with it the order of the sub-programs in a pass
// and of the platforms in the stored blob.
const uint32_t kPackedPlatforms[] = {kShaderCompilerPlatformOpenGLCore, kShaderCompilerPlatformGLES3x, kShaderCompilerPlatformVulkan};
// Generic vertex attributes start at input 12.
const uint32_t kFirstAttributeInput = 12;
// Shifted left by 8 when it is stored, so it fills the upper 24 bits of a word whose low byte is
// the texture dimension.
const uint32_t kSamplerNone = 0xFFFFFFu;
// ScanSource recognises matrices declared as vec4 arrays by this prefix, and strips it from the
// stored name.
const char kMatrixPrefix[] = "hlslcc_mtx4x4";
// Stored parameter types.
const uint32_t kParamFloat = 0;
const uint32_t kParamInt = 1;
// The runtime's defaults, stored explicitly: a default record would mean compare 0 and clamped depth.
const float kCompareAlways = 8.0f;
// All eight bits of a stencil value set, so that neither reads nor writes are masked.
const float kFullStencilMask = 255.0f;
const float kCullBack = 2.0f;
const float kCompareLessEqual = 4.0f;

struct VertexInputName
{
    const char* name;
    int32_t channel;
};
// The channel is also a bit number in an entry's source mask: in_TANGENT0 on channel 7 sets 0x80.
// Numbers therefore have to stay below 32 and be unique.
const VertexInputName kVertexInputNames[] = {
    {"in_POSITION0", 0}, {"in_NORMAL0", 1}, {"in_COLOR0", 2}, {"in_TEXCOORD0", 3}, {"in_TEXCOORD1", 4},
    {"in_TEXCOORD2", 5}, {"in_TEXCOORD3", 6}, {"in_TANGENT0", 7},
};

// Writes the low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
void Word(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// The stored length leaves out the padding, so a reader has to round up to find the next field.
// "abc" takes 4 + 3 + 1 = 8 bytes. The padding follows the size of the whole buffer, so out must
// start at a multiple of 4.
void Text(std::vector<uint8_t>& out, const std::string& text)
{
    Word(out, uint32_t(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    while (out.size() % 4 != 0)
        out.push_back(0);
}

bool ReadWholeFile(const std::string& path, std::string& out)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    char buffer[65536];
    size_t n;
    out.clear();
    while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0)
        out.append(buffer, n);
    // The loop also ends on a read error, so ferror decides whether the text is complete. On
    // false, out may hold the first part of the file.
    bool ok = ferror(file) == 0;
    fclose(file);
    return ok;
}

// Splits a line into identifier-like words and single punctuation characters.
std::vector<std::string> Tokens(const std::string& line)
{
    // The line "in vec4 in_POSITION0;" gives "in", "vec4", "in_POSITION0" and ";", and "#ifdef
    // VERTEX" gives "#", "ifdef" and "VERTEX". ScanSource depends on these positions. White space
    // is dropped, so "# ifdef" reads the same.
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < line.size())
    {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r')
            ++i;
        else if (isalnum(static_cast<unsigned char>(c)) || c == '_')
        {
            size_t start = i;
            while (i < line.size() && (isalnum(static_cast<unsigned char>(line[i])) || line[i] == '_'))
                ++i;
            tokens.push_back(line.substr(start, i - start));
        }
        else
            tokens.push_back(std::string(1, line[i++]));
    }
    return tokens;
}

// Matches the type name exactly, and leaves both outputs untouched when it returns false.
bool VectorShape(const std::string& type, uint32_t& paramType, uint32_t& columns)
{
    struct Shape
    {
        const char* type;
        uint32_t paramType;
        uint32_t columns;
    };
    const Shape shapes[] = {{"float", kParamFloat, 1}, {"vec2", kParamFloat, 2}, {"vec3", kParamFloat, 3}, {"vec4", kParamFloat, 4},
        {"int", kParamInt, 1}, {"ivec2", kParamInt, 2}, {"ivec3", kParamInt, 3}, {"ivec4", kParamInt, 4}};
    for (const Shape& s : shapes)
        if (type == s.type)
        {
            paramType = s.paramType;
            columns = s.columns;
            return true;
        }
    return false;
}

// kTexDimNone also means that the type is no known sampler. ScanSource then tries its other types,
// so a sampler missing from this list ends in the unsupported type error.
int32_t SamplerDimension(const std::string& type)
{
    if (type == "sampler2D" || type == "sampler2DShadow")
        return kTexDim2D;
    if (type == "sampler3D")
        return kTexDim3D;
    if (type == "samplerCube")
        return kTexDimCUBE;
    if (type == "sampler2DArray")
        return kTexDim2DArray;
    return kTexDimNone;
}

// Description values.
bool SetStateValue(SerializedShaderFloatValue& value, const JSONValue& json, const char* what)
{
    // A state value is either a constant or a property looked up by name. Each branch resets the
    // other half, so a default set earlier cannot linger next to a property name.
    if (json.IsNumber())
    {
        value.val = float(json.GetDouble());
        value.name = FastPropertyName();
        return true;
    }
    if (json.IsString())
    {
        value.val = 0.0f;
        value.name.Init(json.GetString());
        return true;
    }
    ErrorStringFormat("shaderpack: the state value '%s' is neither a number nor a property name", what);
    return false;
}

bool FillTags(SerializedTagMap& tags, const JSONValue* json)
{
    // A missing "tags" member is fine and adds nothing. Anything other than an object is an error.
    if (json == nullptr)
        return true;
    if (!json->IsObject())
    {
        ErrorString("shaderpack: \"tags\" must be an object of texts");
        return false;
    }
    for (auto it = json->MemberBegin(); it != json->MemberEnd(); ++it)
    {
        if (!it->value.IsString())
        {
            ErrorStringFormat("shaderpack: the tag '%s' has no text value", it->name.GetString());
            return false;
        }
        tags.tags[ShaderTagNameToID(it->name.GetString())] = ShaderTagNameToID(it->value.GetString());
    }
    return true;
}

// Gives null both for a missing member and for a value that is no object, so callers need no type
// check before asking. The pointer leads into the document, which must outlive it.
const JSONValue* Member(const JSONValue& object, const char* name)
{
    if (!object.IsObject())
        return nullptr;
    auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

// An absent member and one of another type both read as empty text. Callers that require a text
// therefore test for empty.
std::string TextMember(const JSONValue& object, const char* name)
{
    const JSONValue* v = Member(object, name);
    return v != nullptr && v->IsString() ? v->GetString() : "";
}

void SetRuntimeDefaults(SerializedShaderState& state)
{
    state.zClip.val = 1.0f;
    state.zTest.val = kCompareLessEqual;
    state.zWrite.val = 1.0f;
    state.culling.val = kCullBack;
    // The comparison is set in all three records, the combined one and the two per face, to match
    // how FillState spreads a "comp" value.
    for (SerializedStencilOp* op : {&state.stencilOp, &state.stencilOpFront, &state.stencilOpBack})
        op->comp.val = kCompareAlways;
    state.stencilReadMask.val = kFullStencilMask;
    state.stencilWriteMask.val = kFullStencilMask;
}

bool FillState(SerializedShaderState& state, const JSONValue* json)
{
    // The defaults come first, so a pass without "state" is complete and a description needs to
    // name only what differs from them.
    SetRuntimeDefaults(state);
    if (json == nullptr)
        return true;
    struct Simple
    {
        const char* key;
        SerializedShaderFloatValue* value;
    };
    // Colour mask and blend operation go to render target 0, the only one that this function
    // writes.
    const Simple simple[] = {
        {"zClip", &state.zClip}, {"zTest", &state.zTest}, {"zWrite", &state.zWrite}, {"cull", &state.culling},
        {"alphaToMask", &state.alphaToMask}, {"colorMask", &state.rtBlend[0].colMask}, {"blendOp", &state.rtBlend[0].blendOp},
    };
    for (const Simple& s : simple)
        if (const JSONValue* v = Member(*json, s.key))
            if (!SetStateValue(*s.value, *v, s.key))
                return false;
    // An absent pair counts as success and keeps the defaults. A pair that is present needs
    // exactly two values, each a number or a property name.
    auto pair = [&](const char* key, SerializedShaderFloatValue& a, SerializedShaderFloatValue& b) {
        const JSONValue* v = Member(*json, key);
        if (v == nullptr)
            return true;
        if (!v->IsArray() || v->Size() != 2)
        {
            ErrorStringFormat("shaderpack: \"%s\" must hold two values", key);
            return false;
        }
        return SetStateValue(a, (*v)[0], key) && SetStateValue(b, (*v)[1], key);
    };
    if (!pair("blend", state.rtBlend[0].srcBlend, state.rtBlend[0].destBlend) || !pair("offset", state.offsetFactor, state.offsetUnits))
        return false;
    if (Member(*json, "blend") != nullptr)
    {
        // The alpha factors follow the colour factors. This is done only when "blend" is given,
        // and after pair has filled the sources of the copy.
        state.rtBlend[0].srcBlendAlpha = state.rtBlend[0].srcBlend;
        state.rtBlend[0].destBlendAlpha = state.rtBlend[0].destBlend;
    }
    if (const JSONValue* stencil = Member(*json, "stencil"))
    {
        struct StencilField
        {
            const char* key;
            SerializedShaderFloatValue* values[3];
        };
        // One description value is written to the combined, front and back records alike, so the
        // faces cannot be set apart: "pass": 2 stores 2 in all three.
        StencilField fields[] = {
            {"comp", {&state.stencilOp.comp, &state.stencilOpFront.comp, &state.stencilOpBack.comp}},
            {"pass", {&state.stencilOp.pass, &state.stencilOpFront.pass, &state.stencilOpBack.pass}},
            {"fail", {&state.stencilOp.fail, &state.stencilOpFront.fail, &state.stencilOpBack.fail}},
            {"zFail", {&state.stencilOp.zFail, &state.stencilOpFront.zFail, &state.stencilOpBack.zFail}},
        };
        for (StencilField& f : fields)
            if (const JSONValue* v = Member(*stencil, f.key))
                for (SerializedShaderFloatValue* target : f.values)
                    if (!SetStateValue(*target, *v, f.key))
                        return false;
        const Simple masks[] = {{"ref", &state.stencilRef}, {"readMask", &state.stencilReadMask}, {"writeMask", &state.stencilWriteMask}};
        for (const Simple& s : masks)
            if (const JSONValue* v = Member(*stencil, s.key))
                if (!SetStateValue(*s.value, *v, s.key))
                    return false;
    }
    return true;
}

// Adds the properties in list order and stops at the first one without a name or with an unknown
// type. Those added before it remain in the output.
bool FillProperties(SerializedProperties& properties, const JSONValue* json)
{
    if (json == nullptr)
        return true;
    if (!json->IsArray())
    {
        ErrorString("shaderpack: \"properties\" must be a list");
        return false;
    }
    dynamic_array<core::string> noAttributes(kMemTempAlloc);
    for (const JSONValue& p : json->GetArray())
    {
        std::string name = TextMember(p, "name");
        std::string description = TextMember(p, "description");
        std::string type = TextMember(p, "type");
        const JSONValue* value = Member(p, "value");
        // Missing components stay 0 and those past the fourth are ignored: [1, 0.5] becomes (1,
        // 0.5, 0, 0). A single number fills only the first component, which is the one that
        // "float" and "range" read.
        float v[4] = {0, 0, 0, 0};
        if (value != nullptr && value->IsArray())
            for (rapidjson::SizeType i = 0; i < value->Size() && i < 4; ++i)
                v[i] = (*value)[i].IsNumber() ? float((*value)[i].GetDouble()) : 0.0f;
        else if (value != nullptr && value->IsNumber())
            v[0] = float(value->GetDouble());
        if (name.empty())
        {
            ErrorString("shaderpack: a property has no name");
            return false;
        }
        if (type == "color")
            properties.AddColor(name.c_str(), description.c_str(), noAttributes, v[0], v[1], v[2], v[3]);
        else if (type == "vector")
            properties.AddVector(name.c_str(), description.c_str(), noAttributes, v[0], v[1], v[2], v[3]);
        else if (type == "float")
            properties.AddFloat(name.c_str(), description.c_str(), noAttributes, v[0]);
        else if (type == "range")
        {
            // A bound that is absent or not a number falls back to 0 for the minimum and 1 for the
            // maximum.
            const JSONValue* lo = Member(p, "min");
            const JSONValue* hi = Member(p, "max");
            properties.AddRange(name.c_str(), description.c_str(), noAttributes, v[0], lo && lo->IsNumber() ? float(lo->GetDouble()) : 0.0f,
                hi && hi->IsNumber() ? float(hi->GetDouble()) : 1.0f);
        }
        else if (type == "texture")
        {
            SerializedTextureProperty texture;
            texture.m_DefaultName = TextMember(p, "default").c_str();
            const JSONValue* dimension = Member(p, "dimension");
            // A texture without an integer "dimension" is taken as 2D.
            texture.m_TexDim = dimension != nullptr && dimension->IsInt() ? dimension->GetInt() : kTexDim2D;
            properties.AddTexture(name.c_str(), description.c_str(), noAttributes, texture);
        }
        else
        {
            ErrorStringFormat("shaderpack: the property '%s' has the unknown type '%s'", name.c_str(), type.c_str());
            return false;
        }
    }
    return true;
}

// Everything one platform slice collects while the passes are packed.
struct SliceUnderConstruction
{
    uint32_t platform;
    // An entry's position in this list is the blob index that its sub-program stores, so entries
    // are only ever appended.
    std::vector<std::vector<uint8_t>> entries;
};

// Fills one pass and appends its programs to the slices, which all passes of the shader share.
// Grab passes and passes without a program return early and add no entries. On failure, the pass
// and the slices may be partly filled, and the caller gives up the whole shader.
bool PackPass(const JSONValue& json, const std::string& sourceFolder, SerializedPass& pass, std::vector<SliceUnderConstruction>& slices)
{
    pass.m_Type = kSerializedPassNormal;
    pass.m_State.m_Name = TextMember(json, "name").c_str();
    // {"grab": "<texture name>"} copies the screen into that texture; "" grabs into the default one.
    if (const JSONValue* grab = Member(json, "grab"))
    {
        if (!grab->IsString())
        {
            ErrorString("shaderpack: a grab pass names its texture with a string");
            return false;
        }
        // A grab pass ends here with its name, texture and tags. It gets no render state defaults
        // and no programs.
        pass.m_Type = kSerializedPassGrab;
        pass.m_TextureName = grab->GetString();
        return FillTags(pass.m_Tags, Member(json, "tags"));
    }
    if (!FillTags(pass.m_Tags, Member(json, "tags")) || !FillState(pass.m_State, Member(json, "state")))
        return false;
    // The tags are kept both on the pass and in its state, so the copy has to follow FillTags.
    pass.m_State.m_Tags = pass.m_Tags;
    std::string program = TextMember(json, "program");
    // A pass may set state without drawing through a program of its own. Its program mask is then
    // left as it was.
    if (program.empty())
        return true;
    std::string source;
    if (!ReadWholeFile(sourceFolder + "/" + program, source))
    {
        ErrorStringFormat("shaderpack: the shader source '%s' cannot be read from '%s'", program.c_str(), sourceFolder.c_str());
        return false;
    }
    // The source is scanned once, before any define is added, so all variants and both GL
    // platforms share the same inputs and uniforms.
    SourceInterface scanned;
    if (!ScanSource(source, program, scanned))
        return false;

    // Defines are fixed per pass: passes that share a source differ by them.
    std::vector<std::string> defines;
    if (const JSONValue* list = Member(json, "defines"))
    {
        if (!list->IsArray())
        {
            ErrorString("shaderpack: \"defines\" must be a list of names");
            return false;
        }
        for (const JSONValue& name : list->GetArray())
        {
            if (!name.IsString() || name.GetStringLength() == 0)
            {
                ErrorString("shaderpack: \"defines\" must be a list of names");
                return false;
            }
            defines.push_back(name.GetString());
        }
    }

    std::vector<std::vector<std::string>> variants;
    if (const JSONValue* list = Member(json, "variants"))
    {
        if (!list->IsArray())
        {
            ErrorString("shaderpack: \"variants\" must be a list of keyword lists");
            return false;
        }
        for (const JSONValue& keywords : list->GetArray())
        {
            // Each item adds a variant whatever its type: one that is not a list gives a variant
            // without keywords, and keywords that are not strings are skipped. [[], ["FOG"]] gives
            // two variants, one plain and one with FOG.
            std::vector<std::string>& variant = variants.emplace_back();
            if (keywords.IsArray())
                for (const JSONValue& k : keywords.GetArray())
                    if (k.IsString())
                        variant.push_back(k.GetString());
        }
    }
    // At least one variant must exist, or the loops below would store no program for the pass.
    if (variants.empty())
        variants.emplace_back();

    // One entry is reused for all platforms and variants. What is filled here is common to them,
    // and the loop replaces the type, the keywords and the code each time.
    ProgramEntry entry;
    for (size_t i = 0; i < scanned.vertexInputs.size(); ++i)
    {
        // The input number follows the declaration order, while the mask follows the channel. With
        // in_POSITION0 and then in_TEXCOORD0, the bindings are (0, 12) and (3, 13) and the mask is
        // 1 | 8 = 9.
        uint32_t channel = uint32_t(scanned.vertexInputs[i].second);
        entry.bindings.push_back({channel, kFirstAttributeInput + uint32_t(i)});
        entry.sourceMask |= 1u << channel;
    }
    entry.parameters = scanned.parameters;
    entry.resources = scanned.textures;

    pass.m_ProgramMask = 1u << kShaderProgramVertex;
    SerializedProgram& vertexProgram = pass.m_Programs[kShaderProgramVertex];
    // Platforms form the outer loop, so a pass with two variants stores six sub-programs: two for
    // each of the three platforms. Blob indices count within a slice, so the same index occurs
    // once per platform.
    for (SliceUnderConstruction& slice : slices)
        for (const std::vector<std::string>& keywords : variants)
        {
            entry.programType = GetProgramTypeOfPlatform(slice.platform);
            entry.keywords = keywords;
            // Keywords become plain defines just as the pass's own do. They are kept apart from
            // the source because the GL branch has to put its #version line above them.
            std::string defineLines;
            for (const std::string& k : keywords)
                defineLines += "#define " + k + "\n";
            for (const std::string& d : defines)
                defineLines += "#define " + d + "\n";
            if (slice.platform == kShaderCompilerPlatformVulkan)
            {
                // The GL tables stay with the GL entries: the Vulkan tables come from the compiler.
                ProgramEntry vulkan = entry;
                // Only a compiler that cannot run stops the pack. After a rejected source the loop
                // goes on and stores an entry all the same, so each variant keeps its sub-program
                // and index.
                if (CompileVulkanVariant(source, defineLines, scanned, program, vulkan) == kVulkanToolFailed)
                    return false;
                // The shared entry borrows the Vulkan code and tables just long enough to be
                // written out.
                entry.code.swap(vulkan.code);
                std::swap(entry.parameters, vulkan.parameters);
                std::swap(entry.resources, vulkan.resources);
                entry.constantBuffers.swap(vulkan.constantBuffers);
            }
            else
                entry.code = (slice.platform == kShaderCompilerPlatformOpenGLCore ? "#version 150\n" : "#version 300 es\n") + defineLines + source;
            std::vector<uint8_t> bytes;
            AppendProgramEntry(entry, bytes);
            if (slice.platform == kShaderCompilerPlatformVulkan)
            {
                // Puts the GL tables back. The next Vulkan variant starts as a copy of this entry,
                // and without the reset it would begin with the tables of the variant before it.
                entry.parameters = scanned.parameters;
                entry.resources = scanned.textures;
                entry.constantBuffers.clear();
            }

            SerializedSubProgram& stored = vertexProgram.m_SubPrograms.emplace_back();
            stored.m_GpuProgramType = int32_t(entry.programType);
            // Read before the entry is appended below, so it is the index that the entry is about
            // to get. A slice already holding four entries gives 4.
            stored.m_BlobIndex = uint32_t(slice.entries.size());
            ShaderErrors errors;
            for (const auto& binding : entry.bindings)
                stored.m_Channels.Bind(int32_t(binding.first), int32_t(binding.second), true, errors);
            // The pointers refer to the strings in keywords, which stay in place until SetKeywords
            // has returned.
            std::vector<const char*> names;
            for (const std::string& k : keywords)
                names.push_back(k.c_str());
            stored.SetKeywords(names.data(), names.size());
            slice.entries.push_back(std::move(bytes));
        }
    // One GLSL program serves both stages: the fragment slot names the same entries, since the
    // device draws with the program of that slot and the vertex slot gives the vertex inputs.
    pass.m_ProgramMask |= 1u << kShaderProgramFragment;
    // The copy has to follow the loops, when all sub-programs are in place. It duplicates only the
    // records: both stages hold the same blob indices, so no program is stored twice.
    pass.m_Programs[kShaderProgramFragment] = vertexProgram;
    return true;
}
}

// Appends one entry in a fixed field order that forms the stored format, so a field cannot be
// moved or added here alone. Lists are preceded by their count and texts are padded, which keeps
// each field on a 4-byte boundary as long as out starts on one.
void AppendProgramEntry(const ProgramEntry& entry, std::vector<uint8_t>& out)
{
    Word(out, kGpuProgramBlobMagic);
    Word(out, entry.programType);
    for (int i = 0; i < 4; ++i)
        Word(out, 0);
    Word(out, uint32_t(entry.keywords.size()));
    for (const std::string& k : entry.keywords)
        Text(out, k);
    Text(out, entry.code);
    Word(out, entry.sourceMask);
    Word(out, uint32_t(entry.bindings.size()));
    for (const auto& binding : entry.bindings)
    {
        Word(out, binding.first);
        Word(out, binding.second);
    }
    // The loose parameters, then the constant buffers.
    auto group = [&out](const std::string& name, uint32_t size, const std::vector<ProgramParameter>& parameters) {
        // A group is its name, its byte size and its parameters. Loose parameters and constant
        // buffers share this shape, so they can be read by the same steps.
        Text(out, name);
        Word(out, size);
        Word(out, uint32_t(parameters.size()));
        for (const ProgramParameter& p : parameters)
        {
            Text(out, p.name);
            Word(out, p.type);
            Word(out, p.rows);
            Word(out, p.columns);
            Word(out, p.isMatrix ? 1 : 0);
            Word(out, p.arraySize);
            Word(out, p.index);
        }
    };
    // The count includes the unnamed group of loose parameters, which is written even when it is
    // empty. Two constant buffers therefore give 3.
    Word(out, uint32_t(1 + entry.constantBuffers.size()));
    group("", 0, entry.parameters);
    for (const ProgramConstantBuffer& buffer : entry.constantBuffers)
        group(buffer.name, buffer.size, buffer.parameters);
    Word(out, uint32_t(entry.resources.size()));
    for (const ProgramResource& r : entry.resources)
    {
        Text(out, r.name);
        Word(out, r.kind);
        Word(out, r.first);
        Word(out, r.second);
    }
}

// Lays out a count, then an offset and size for each entry, then the entries themselves in the
// same order. Positions in the table match the blob indices handed out by PackPass.
std::vector<uint8_t> BuildPlatformTable(const std::vector<std::vector<uint8_t>>& entries)
{
    std::vector<uint8_t> out;
    Word(out, uint32_t(entries.size()));
    // Offsets count from the start of the table, and the first entry follows the header directly.
    // Two entries need 4 + 8 * 2 = 20 bytes of header, so a first entry of 100 bytes lies at 20
    // and the second at 120.
    uint32_t offset = uint32_t(4 + 8 * entries.size());
    for (const std::vector<uint8_t>& e : entries)
    {
        Word(out, offset);
        Word(out, uint32_t(e.size()));
        offset += uint32_t(e.size());
    }
    for (const std::vector<uint8_t>& e : entries)
        out.insert(out.end(), e.begin(), e.end());
    return out;
}

uint32_t GetProgramTypeOfPlatform(uint32_t platform)
{
    if (platform == kShaderCompilerPlatformVulkan)
        return kGpuProgramVulkan;
    // Any platform other than Vulkan and OpenGL Core gets the last value. Among the packed ones
    // that is GLES 3, so another platform added to the list needs a case of its own here.
    return platform == kShaderCompilerPlatformOpenGLCore ? 6 : 4;
}

// Reads declarations line by line without running the preprocessor. Uniforms are collected from
// all conditional branches, so one that stands under a keyword's #ifdef appears in the tables of
// each GL variant. A declaration is noticed only when its line begins with "in" or "uniform".
bool ScanSource(const std::string& source, const std::string& sourceName, SourceInterface& out)
{
    out = SourceInterface();
    bool inVertex = false;
    int depth = 0;
    uint32_t nextTexture = 0;
    size_t start = 0;
    while (start <= source.size())
    {
        size_t end = source.find('\n', start);
        // The last line may lack a newline. Taking the end of the text moves start one past the
        // size below, which ends the loop.
        if (end == std::string::npos)
            end = source.size();
        std::vector<std::string> t = Tokens(source.substr(start, end - start));
        start = end + 1;
        if (t.size() >= 2 && t[0] == "#" && (t[1] == "if" || t[1] == "ifdef" || t[1] == "ifndef"))
        {
            // Only an outermost "#ifdef VERTEX" opens the vertex section. Conditionals nested in
            // it just raise the depth, so their #endif does not close it.
            if (depth == 0 && t[1] == "ifdef" && t.size() >= 3 && t[2] == "VERTEX")
                inVertex = true;
            ++depth;
            continue;
        }
        if (t.size() >= 2 && t[0] == "#" && t[1] == "endif")
        {
            // Back at depth 0 the outermost block is closed, and with it the vertex section.
            if (--depth == 0)
                inVertex = false;
            continue;
        }
        // Outside the vertex section an "in" is a value passed between stages and needs no vertex
        // channel, so it is passed over.
        if (inVertex && t.size() >= 4 && t[0] == "in" && t[3] == ";")
        {
            int32_t channel = -1;
            for (const VertexInputName& known : kVertexInputNames)
                if (t[2] == known.name)
                    channel = known.channel;
            // An unknown name is an error, because without a channel PackPass could neither bind
            // the input nor set its mask bit.
            if (channel < 0)
            {
                ErrorStringFormat("shaderpack: '%s' reads the vertex input '%s', which is not one of the in_* names", sourceName.c_str(), t[2].c_str());
                return false;
            }
            // The order of this list matters, as PackPass numbers the attribute inputs by
            // position.
            out.vertexInputs.push_back({t[2], channel});
            continue;
        }
        if (t.size() >= 4 && t[0] == "uniform")
        {
            const std::string& type = t[1];
            const std::string& name = t[2];
            // 0 marks a uniform that is no array. "uniform vec4 c[8];" splits so that "[" is token
            // 3 and the count "8" is token 4.
            uint32_t arraySize = 0;
            if (t.size() >= 6 && t[3] == "[")
                arraySize = uint32_t(strtoul(t[4].c_str(), nullptr, 10));
            int32_t dimension = SamplerDimension(type);
            uint32_t paramType = 0, columns = 0;
            // Textures are numbered by a counter of their own, apart from the parameter indices.
            // The last word joins the "no sampler" mark in its upper 24 bits with the dimension in
            // the low byte.
            if (dimension != kTexDimNone)
                out.textures.push_back(ProgramResource{name, kGpuProgramBlobTexture, nextTexture++, (kSamplerNone << 8) | uint32_t(dimension)});
            else if (name.rfind(kMatrixPrefix, 0) == 0 && type == "vec4" && arraySize >= 4 && arraySize % 4 == 0)
            {
                // Four rows a matrix: vec4[4 k] holds k matrices (an array when k > 1).
                ProgramParameter p;
                // Cuts off the 13 characters of the prefix, as sizeof also counts the terminator.
                // "hlslcc_mtx4x4View[4]" is stored as the single matrix "View", while a vec4[12]
                // is stored as an array of 3.
                p.name = name.substr(sizeof(kMatrixPrefix) - 1);
                p.rows = 4;
                p.isMatrix = true;
                p.arraySize = arraySize > 4 ? arraySize / 4 : 0;
                // The index is the position in the parameter list, taken before the parameter is
                // appended. All three parameter branches do the same, so indices run without gaps
                // and textures use none.
                p.index = uint32_t(out.parameters.size());
                out.parameters.push_back(p);
            }
            else if (type == "mat4")
            {
                ProgramParameter p;
                p.name = name;
                p.rows = 4;
                p.isMatrix = true;
                p.arraySize = arraySize;
                p.index = uint32_t(out.parameters.size());
                out.parameters.push_back(p);
            }
            else if (VectorShape(type, paramType, columns))
            {
                ProgramParameter p;
                p.name = name;
                p.type = paramType;
                p.columns = columns;
                p.arraySize = arraySize;
                p.index = uint32_t(out.parameters.size());
                out.parameters.push_back(p);
            }
            else
            {
                ErrorStringFormat("shaderpack: '%s' declares the uniform '%s' of the unsupported type '%s'", sourceName.c_str(), name.c_str(), type.c_str());
                return false;
            }
        }
    }
    return true;
}

bool PackShaderDescription(const std::string& descriptionJson, const std::string& sourceFolder, PackedShader& out)
{
    // Tag, keyword and property names are registered while packing, also in programs that did
    // not run the runtime's start-up.
    InitializeShaderModule();
    FastPropertyName::InitializeRegistry();
    JSONDocument document;
    document.Parse(descriptionJson.c_str());
    if (document.HasParseError() || !document.IsObject())
    {
        ErrorStringFormat("shaderpack: the description is not a JSON object (%s at offset %u)", rapidjson::GetParseError_En(document.GetParseError()),
            unsigned(document.GetErrorOffset()));
        return false;
    }
    SerializedShader& shader = out.serialized;
    // The output is reset, so a PackedShader can be packed into again without keeping parts of an
    // earlier shader.
    shader = SerializedShader();
    shader.m_Name = TextMember(document, "name").c_str();
    if (shader.m_Name.empty())
    {
        ErrorString("shaderpack: the description names no shader");
        return false;
    }
    shader.m_FallbackName = TextMember(document, "fallback").c_str();
    if (!FillProperties(shader.m_PropInfo, Member(document, "properties")))
        return false;
    if (const JSONValue* dependencies = Member(document, "dependencies"))
        for (const JSONValue& d : dependencies->GetArray())
            shader.m_Dependencies.push_back(SerializedShaderDependency{TextMember(d, "name").c_str(), TextMember(d, "shader").c_str()});

    // The slices are made before the first sub-shader and passed to each pass, so blob indices run
    // on across the whole shader.
    std::vector<SliceUnderConstruction> slices;
    for (uint32_t platform : kPackedPlatforms)
        slices.push_back(SliceUnderConstruction{platform, {}});
    const JSONValue* subShaders = Member(document, "subShaders");
    if (subShaders == nullptr || !subShaders->IsArray())
    {
        ErrorStringFormat("shaderpack: the shader '%s' has no \"subShaders\" list", shader.m_Name.c_str());
        return false;
    }
    for (const JSONValue& s : subShaders->GetArray())
    {
        SerializedSubShader& subShader = shader.m_SubShaders.emplace_back();
        const JSONValue* lod = Member(s, "lod");
        // A missing "lod", or one that is no integer, counts as 0.
        subShader.m_LOD = lod != nullptr && lod->IsInt() ? lod->GetInt() : 0;
        if (!FillTags(subShader.m_Tags, Member(s, "tags")))
            return false;
        const JSONValue* passes = Member(s, "passes");
        if (passes == nullptr || !passes->IsArray())
        {
            ErrorStringFormat("shaderpack: a sub-shader of '%s' has no \"passes\" list", shader.m_Name.c_str());
            return false;
        }
        for (const JSONValue& p : passes->GetArray())
            if (!PackPass(p, sourceFolder, subShader.m_Passes.emplace_back(), slices))
                return false;
    }

    ShaderStoredPrograms& programs = out.programs;
    // The stored programs are replaced only after all passes succeeded. Up to this point a failed
    // pack leaves those of the caller as they were.
    programs = ShaderStoredPrograms(kMemShader);
    Compressor* compressor = CreateCompressor(kCompressionLZ4, kMemTempAlloc);
    if (compressor == nullptr)
        return false;
    bool compressed = true;
    for (const SliceUnderConstruction& slice : slices)
    {
        // A platform without entries is left out of the lists. A shader made of grab passes alone
        // therefore stores no platform at all and still succeeds.
        if (slice.entries.empty())
            continue;
        std::vector<uint8_t> table = BuildPlatformTable(slice.entries);
        // The buffer has room for the worst case. Compress takes that capacity through size and
        // gives back the number of bytes it used, which is why only size bytes are appended below.
        std::vector<uint8_t> packed(compressor->GetMaxCompressedSize(table.size()));
        size_t size = packed.size();
        if (packed.empty() || !compressor->Compress(table.data(), table.size(), packed.data(), &size))
        {
            ErrorStringFormat("shaderpack: the programs of '%s' cannot be compressed", shader.m_Name.c_str());
            compressed = false;
            // Leaves the loop rather than the function, because the compressor still has to be
            // deleted.
            break;
        }
        programs.platforms.push_back(slice.platform);
        // The offset is taken before this slice's bytes are appended. After a first slice of 300
        // compressed bytes the second starts at 300. The four lists run in parallel, so each slice
        // adds one value to each of them.
        programs.offsets.push_back(uint32_t(programs.compressedBlob.size()));
        programs.compressedLengths.push_back(uint32_t(size));
        programs.decompressedLengths.push_back(uint32_t(table.size()));
        for (size_t i = 0; i < size; ++i)
            programs.compressedBlob.push_back(packed[i]);
    }
    TOVAN_DELETE(compressor, kMemTempAlloc);
    return compressed;
}

bool PackShaderFile(const std::string& descriptionPath, const std::string& sourceFolder, PackedShader& out)
{
    std::string json;
    if (!ReadWholeFile(descriptionPath, json))
    {
        ErrorStringFormat("shaderpack: the description '%s' cannot be read", descriptionPath.c_str());
        return false;
    }
    return PackShaderDescription(json, sourceFolder, out);
}

void FillShaderObject(Shader& shader, PackedShader& packed)
{
    *shader.GetSerializedForm() = packed.serialized;
    // The serialized form is copied, but the programs are handed over by address.
    // WritePackedShaderFile keeps packed alive until the file has been written.
    shader.SetProgramsToWrite(&packed.programs);
}

bool WritePackedShaderFile(PackedShader& packed, const std::string& outputPath)
{
    PersistentManager& manager = GetPersistentManager();
    int32_t fileIndex = manager.FindFileIndex(outputPath.c_str(), true);
    // The shader is the file's only object, and its identifier 1 has to agree with the calls
    // around AddObject.
    InstanceID id = manager.GetOrCreateInstanceID(fileIndex, 1);
    Object* object = Object::Produce(Shader::GetTypeStatic(), Shader::GetTypeStatic(), id, kMemBaseObject, kCreateObjectFromNonMainThread);
    if (object == nullptr)
        return false;
    Shader& shader = *static_cast<Shader*>(object);
    FillShaderObject(shader, packed);
    SerializedFileWriter writer;
    // The active file index is in force only while the object is added to the writer.
    manager.SetActiveFileIndex(1, fileIndex);
    writer.AddObject(1, shader);
    manager.ClearActiveFileIndex(1);
    bool written = writer.WriteToFile(outputPath.c_str());
    // The object was made just for this write, so it is deleted whether or not the file could be
    // written.
    DeleteUnregisteredObject(object);
    return written;
}

const char* GetShaderSourceFolder()
{
    return TOVAN_SHADER_SOURCE_FOLDER;
}
}

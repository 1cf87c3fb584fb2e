#pragma once
// The stored description of a shader: a tree of plain records (properties, sub-shaders, passes
// with their render state and program variants, dependencies) that a serialized file keeps for a
// Shader and that the runtime turns into the shader's working form. Every record has one
// transfer for every transfer kind.
#include <cstdint>
#include <map>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Utilities/SerializeDeclarations.h"
#include "Runtime/Shaders/SerializedShaderState.h"
#include "Runtime/Shaders/SerializedSubProgram.h"
#include "Runtime/Shaders/SerializedTextureProperty.h"

class ShaderErrors;

// The program kinds of a pass; kind 0 has no stored program.
enum ShaderProgramKind : int32_t
{
    kShaderProgramNone = 0,
    kShaderProgramVertex = 1,
    kShaderProgramFragment = 2,
    kShaderProgramGeometry = 3,
    kShaderProgramHull = 4,
    kShaderProgramDomain = 5,
    kShaderProgramKindCount = 6,
};

enum SerializedPassType : int32_t
{
    kSerializedPassNormal = 0,
    kSerializedPassUse = 1,
    kSerializedPassGrab = 2,
};

struct SerializedProgram
{
    dynamic_array<SerializedSubProgram> m_SubPrograms = dynamic_array<SerializedSubProgram>(kMemShader);
    static constexpr uint64_t kMinStoredSize = 4;

    bool operator==(const SerializedProgram& o) const;
    DECLARE_SERIALIZE_NO_PPTR(SerializedProgram)
};

// Parameter and keyword names to the indices the pass's programs refer to them by; byte order,
// a prefix before the longer names it begins.
typedef std::map<core::string, int32_t> SerializedNameIndexMap;

// What BuildNameIndices answers.
enum class PassNameTableResult : int32_t
{
    kBuilt = 0,
    // A keyword would need an index above 65535: the pass's keyword lists were left empty.
    kKeywordIndexOverflow = 1,
};

struct SerializedPass
{
    int32_t m_Type = kSerializedPassNormal;
    SerializedShaderState m_State;
    uint32_t m_ProgramMask = 0;
    SerializedProgram m_Programs[kShaderProgramKindCount];
    bool m_HasInstancingVariant = false;
    core::string m_UseName;
    core::string m_Name;
    core::string m_TextureName;
    SerializedTagMap m_Tags;
    SerializedNameIndexMap m_NameIndices;
    // Name table, type, state, program mask, five programs, instancing flag, three names, tags.
    static constexpr uint64_t kMinStoredSize = 4 + 4 + SerializedShaderState::kMinStoredSize + 4 +
        (kShaderProgramKindCount - 1) * SerializedProgram::kMinStoredSize + 1 + 3 * 4 + SerializedTagMap::kMinStoredSize;
    // A pass of an older file holds a version-1 state.
    static constexpr uint64_t kMinStoredSizeOfAnyVersion = kMinStoredSize - SerializedShaderState::kMinStoredSize + SerializedShaderState::kMinStoredSizeOfAnyVersion;

    bool operator==(const SerializedPass& o) const;

    // Rebuilds m_NameIndices from the names and keyword sets of the programs in m_ProgramMask and
    // stores the indices into their records. Run before every write.
    [[nodiscard]] PassNameTableResult BuildNameIndices();
    // Turns the indices read back into names and keyword bits. Run after every read.
    void ResolveNameIndices();
    // The index of a name, adding it under the next index when new.
    int32_t GetOrAddNameIndex(const core::string& name);

    DECLARE_SERIALIZE_NO_PPTR(SerializedPass)
};

enum SerializedPropertyType : int32_t
{
    kSerializedPropertyColor = 0,
    kSerializedPropertyVector = 1,
    kSerializedPropertyFloat = 2,
    kSerializedPropertyRange = 3,
    kSerializedPropertyTexture = 4,
};

// Bits of SerializedProperty::m_Flags, one per recognised attribute.
enum SerializedPropertyFlag : uint32_t
{
    kSerializedPropertyHideInInspector = 1u << 0,
    kSerializedPropertyPerRendererData = 1u << 1,
    kSerializedPropertyNoScaleOffset = 1u << 2,
    kSerializedPropertyNormal = 1u << 3,
    kSerializedPropertyHDR = 1u << 4,
    kSerializedPropertyGamma = 1u << 5,
};

struct SerializedProperty
{
    core::string m_Name;
    core::string m_Description;
    dynamic_array<core::string> m_Attributes = dynamic_array<core::string>(kMemShader);
    int32_t m_Type = kSerializedPropertyColor;
    uint32_t m_Flags = 0;
    float m_DefValue[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    SerializedTextureProperty m_DefTexture;
    // Name, description, attributes, type, flags, four defaults, default texture.
    static constexpr uint64_t kMinStoredSize = 4 + 4 + 4 + 4 + 4 + 4 * 4 + SerializedTextureProperty::kMinStoredSize;
    static constexpr uint64_t kMinStoredSizeOfAnyVersion = kMinStoredSize;

    bool operator==(const SerializedProperty& o) const;
    DECLARE_SERIALIZE_NO_PPTR(SerializedProperty)
};

struct SerializedProperties
{
    dynamic_array<SerializedProperty> m_Props = dynamic_array<SerializedProperty>(kMemShader);
    static constexpr uint64_t kMinStoredSize = 4;

    // Each appends one property; attributes naming a flag become bits, the others are kept.
    void AddColor(const char* name, const char* description, const dynamic_array<core::string>& attributes, float r, float g, float b, float a);
    void AddVector(const char* name, const char* description, const dynamic_array<core::string>& attributes, float x, float y, float z, float w);
    void AddFloat(const char* name, const char* description, const dynamic_array<core::string>& attributes, float value);
    void AddRange(const char* name, const char* description, const dynamic_array<core::string>& attributes, float value, float min, float max);
    void AddTexture(const char* name, const char* description, const dynamic_array<core::string>& attributes, const SerializedTextureProperty& defaultTexture);

    bool operator==(const SerializedProperties& o) const;
    DECLARE_SERIALIZE_NO_PPTR(SerializedProperties)

private:
    SerializedProperty& Append(const char* name, const char* description, const dynamic_array<core::string>& attributes, int32_t type);
};

struct SerializedShaderDependency
{
    core::string from;
    core::string to;
    static constexpr uint64_t kMinStoredSize = 4 + 4;
    static constexpr uint64_t kMinStoredSizeOfAnyVersion = kMinStoredSize;

    bool operator==(const SerializedShaderDependency& o) const { return from == o.from && to == o.to; }
    DECLARE_SERIALIZE_NO_PPTR(SerializedShaderDependency)
};

struct SerializedSubShader
{
    dynamic_array<SerializedPass> m_Passes = dynamic_array<SerializedPass>(kMemShader);
    SerializedTagMap m_Tags;
    int32_t m_LOD = 0;
    static constexpr uint64_t kMinStoredSize = 4 + SerializedTagMap::kMinStoredSize + 4;
    static constexpr uint64_t kMinStoredSizeOfAnyVersion = kMinStoredSize;

    bool operator==(const SerializedSubShader& o) const;
    DECLARE_SERIALIZE_NO_PPTR(SerializedSubShader)
};

struct SerializedShader
{
    SerializedProperties m_PropInfo;
    dynamic_array<SerializedSubShader> m_SubShaders = dynamic_array<SerializedSubShader>(kMemShader);
    core::string m_Name;
    core::string m_CustomEditorName;
    core::string m_FallbackName;
    dynamic_array<SerializedShaderDependency> m_Dependencies = dynamic_array<SerializedShaderDependency>(kMemShader);
    bool m_DisableNoSubshadersMessage = false;
    // Properties, sub-shaders, three names, dependencies, the flag.
    static constexpr uint64_t kMinStoredSize = SerializedProperties::kMinStoredSize + 4 + 3 * 4 + 4 + 1;

    bool operator==(const SerializedShader& o) const;
    DECLARE_SERIALIZE_NO_PPTR(SerializedShader)
};

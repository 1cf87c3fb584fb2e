#pragma once
// An asset listing the shader variants a game wants prepared before they are first drawn: for each
// shader, a set of (pass type, keyword set) pairs. The graphics settings name collections to warm
// at start-up; scripts create, edit, query and warm them at run time.
// Threads: main thread only.
#include <cstdint>
#include <map>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/ShaderKeywordSet.h"
#include "Runtime/Core/Utilities/SerializeDeclarations.h"

class Shader;

// Pass types are light modes: 0 ("ALWAYS") to 13 ("NEVEREXECUTED").
const int32_t kMaxVariantPassType = 13;

struct VariantInfo
{
    ShaderKeywordSet keywords;
    int32_t passType = 0;

    // By pass type, then by the keyword set read as one 256-bit unsigned number.
    bool operator<(const VariantInfo& o) const;
    bool operator==(const VariantInfo& o) const { return passType == o.passType && keywords == o.keywords; }

    DECLARE_SERIALIZE_NO_PPTR(VariantInfo)
};

// Kept in ascending order without duplicates: a set stored as a sorted array.
struct VariantList : dynamic_array<VariantInfo>
{
    // Restores the set invariant of a list read from data or merged from two: sorted, no
    // duplicates, no pass type outside 0..13.
    void Normalize();
};

struct ShaderInfo
{
    VariantList variants;
    DECLARE_SERIALIZE_NO_PPTR(ShaderInfo)
};

class ShaderVariantCollection : public NamedObject
{
    DECLARE_OBJECT_CLASS(ShaderVariantCollection, NamedObject)
public:
    struct ByInstanceID
    {
        bool operator()(const PPtr<Shader>& a, const PPtr<Shader>& b) const { return a.GetInstanceID() < b.GetInstanceID(); }
    };
    typedef std::map<PPtr<Shader>, ShaderInfo, ByInstanceID> ShaderMap;

    ShaderVariantCollection(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    ~ShaderVariantCollection() override;

    // Loading has nothing to prepare: warm-up happens only when asked.
    void AwakeFromLoad(AwakeFromLoadMode) override {}

    // False for a null shader or a pass type outside 0..13; Add is false for a variant already
    // present, Remove and Contains for one absent. Add and Remove clear the warmed-up flag.
    bool AddVariant(const Shader* shader, int32_t passType, const ShaderKeywordSet& keywords);
    bool RemoveVariant(const Shader* shader, int32_t passType, const ShaderKeywordSet& keywords);
    bool ContainsVariant(const Shader* shader, int32_t passType, const ShaderKeywordSet& keywords) const;
    void Clear();

    int32_t GetShaderCount() const { return int32_t(m_Shaders.size()); }
    int32_t GetVariantCount() const;
    bool IsWarmedUp() const { return m_IsWarmedUp; }
    void SetWarmedUp(bool warmedUp) { m_IsWarmedUp = warmedUp; }

    const ShaderMap& GetShaders() const { return m_Shaders; }

private:
    // Puts the map in instance-id order again after a remap changed keys in place; entries that
    // now name one shader are merged.
    void RekeyAfterRemap();

    ShaderMap m_Shaders;
    bool m_IsWarmedUp = false;
};

// The shader an entry of a collection names, loading it when needed. An id that names an object
// of another class gives null with one warning, so data cannot make any object pass as a shader.
Shader* ResolveCollectionShader(InstanceID id);

// Builds a keyword set from a list of names: each is trimmed of spaces and tabs; empty ones are
// skipped; new names are registered.
void KeywordSetFromNames(const char* const* names, size_t count, ShaderKeywordSet& set);

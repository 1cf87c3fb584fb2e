/*
 * Stores, edits and loads a map from shader to a sorted, duplicate-free array of variants. Adding,
 * removing and looking up all use binary search, so every path that fills a list in another way,
 * such as loading or merging after a remap, must normalize it before the next lookup. Edits that
 * change a list also clear the warmed-up flag, which lets the collection be warmed again. Two free
 * helpers turn instance ids into shaders and name lists into keyword sets.
 */
#include "Runtime/ShaderRuntime/ShaderVariantCollection.h"
#include <algorithm>
#include <type_traits>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringBuild.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Transfer/RemapPPtrTransfer.h"
#include "Runtime/Transfer/Transfer.h"

// VariantList is a type of its own derived from dynamic_array, so it gets its own traits, which
// transfer it as an array under the type name "set".
template<>
struct SerializeTraits<VariantList>
{
    static const char* GetTypeString(const VariantList*) { return "set"; }
    static constexpr bool kMightContainPPtr = false;
    static constexpr bool kIsBlittable = false;
    static constexpr uint64_t kMinStoredSize = 4;
    template<class TransferFunction>
    static void Transfer(VariantList& data, TransferFunction& transfer) { transfer.TransferSTLStyleArray(data, kNoTransferFlags); }
};

IMPLEMENT_OBJECT_CLASS(ShaderVariantCollection, {.persistentTypeID = 200})

namespace
{
bool IsValidPassType(int32_t passType)
{
    // The unsigned cast folds both bounds into one test: -1 becomes 4294967295, which is above 13.
    return uint32_t(passType) <= uint32_t(kMaxVariantPassType);
}
}

bool VariantInfo::operator<(const VariantInfo& o) const
{
    if (passType != o.passType)
        return passType < o.passType;
    // Word 3 is the most significant, so a set with only a bit in word 1 sorts after any set whose
    // bits are all in word 0.
    for (int word = 3; word >= 0; --word)
        if (keywords.words[word] != o.keywords.words[word])
            return keywords.words[word] < o.keywords.words[word];
    return false;
}

template<class TransferFunction>
void VariantInfo::Transfer(TransferFunction& transfer)
{
    // The keyword set travels as text. It has to be produced before the transfer when writing and
    // parsed after it when reading.
    core::string text(kMemTempAlloc);
    if constexpr (TransferFunction::kIsWriting)
        ShaderKeywordSet::ToText(keywords, text);
    transfer.Transfer(text, "keywords");
    if constexpr (TransferFunction::kIsReading)
        ShaderKeywordSet::FromText(text.c_str(), keywords);
    TRANSFER(passType);
}

// Invalid entries go first, then sorting brings equal ones together, which std::unique needs. With
// equal keywords, pass types 5, 14, 2, 5 become 5, 2, 5, then 2, 5, 5, and finally 2, 5.
void VariantList::Normalize()
{
    VariantInfo* end = std::remove_if(begin(), this->end(), [](const VariantInfo& v) { return !IsValidPassType(v.passType); });
    std::sort(begin(), end);
    end = std::unique(begin(), end);
    resize_uninitialized(size_t(end - begin()));
}

template<class TransferFunction>
void ShaderInfo::Transfer(TransferFunction& transfer)
{
    TRANSFER(variants);
    // Stored lists need not be in this run's order: keyword indices differ between runs, and data
    // may hold duplicates or pass types no lookup could find. Every lookup binary-searches.
    if constexpr (TransferFunction::kIsReading)
        variants.Normalize();
}

ShaderVariantCollection::~ShaderVariantCollection()
{
    m_Shaders.clear();
}

bool ShaderVariantCollection::AddVariant(const Shader* shader, int32_t passType, const ShaderKeywordSet& keywords)
{
    if (shader == nullptr || !IsValidPassType(passType))
        return false;
    // Indexing creates a missing entry, so the arguments are checked before it. A new entry starts
    // with an empty list and therefore always receives the variant.
    VariantList& list = m_Shaders[PPtr<Shader>(shader)].variants;
    VariantInfo variant{keywords, passType};
    VariantInfo* at = std::lower_bound(list.begin(), list.end(), variant);
    if (at != list.end() && *at == variant)
        return false;
    // Inserting at the lower bound keeps the list sorted without another sort.
    list.insert(at, variant);
    m_IsWarmedUp = false;
    return true;
}

bool ShaderVariantCollection::RemoveVariant(const Shader* shader, int32_t passType, const ShaderKeywordSet& keywords)
{
    if (shader == nullptr || !IsValidPassType(passType))
        return false;
    auto entry = m_Shaders.find(PPtr<Shader>(shader));
    if (entry == m_Shaders.end())
        return false;
    VariantList& list = entry->second.variants;
    VariantInfo variant{keywords, passType};
    VariantInfo* at = std::lower_bound(list.begin(), list.end(), variant);
    if (at == list.end() || !(*at == variant))
        return false;
    // Erasing keeps the order of the rest. An entry whose last variant goes stays in the map, so
    // its shader is still counted by GetShaderCount.
    list.erase(at);
    m_IsWarmedUp = false;
    return true;
}

bool ShaderVariantCollection::ContainsVariant(const Shader* shader, int32_t passType, const ShaderKeywordSet& keywords) const
{
    if (shader == nullptr || !IsValidPassType(passType))
        return false;
    // Uses find so that a query never adds an entry.
    auto entry = m_Shaders.find(PPtr<Shader>(shader));
    if (entry == m_Shaders.end())
        return false;
    const VariantList& list = entry->second.variants;
    VariantInfo variant{keywords, passType};
    return std::binary_search(list.begin(), list.end(), variant);
}

void ShaderVariantCollection::Clear()
{
    m_Shaders.clear();
    m_IsWarmedUp = false;
}

int32_t ShaderVariantCollection::GetVariantCount() const
{
    int32_t count = 0;
    for (const auto& entry : m_Shaders)
        count += int32_t(entry.second.variants.size());
    return count;
}

// A remap edits the keys inside the map, after which its order can no longer be relied on for
// searching. Walking it still works, so the entries are inserted into a fresh map that then
// replaces it. If ids 10 and 20 both became 7, lists {A, B} and {B, C} end up as {A, B, C}.
void ShaderVariantCollection::RekeyAfterRemap()
{
    ShaderMap ordered;
    for (auto& entry : m_Shaders)
    {
        auto [at, inserted] = ordered.emplace(entry.first, ShaderInfo());
        VariantList& merged = at->second.variants;
        for (const VariantInfo& variant : entry.second.variants)
            merged.push_back(variant);
        // The first list copied for a key is already in order; only appending a second one can
        // break that.
        if (!inserted)
            merged.Normalize();
    }
    m_Shaders.swap(ordered);
}

template<class TransferFunction>
void ShaderVariantCollection::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::kIsReading)
        m_Shaders.clear();
    TRANSFER(m_Shaders);
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
        if (transfer.AssignsReferences())
            RekeyAfterRemap();
}

IMPLEMENT_TRANSFERS(ShaderVariantCollection)

Shader* ResolveCollectionShader(InstanceID id)
{
    if (id == kInstanceIDNone)
        return nullptr;
    // An id that resolves to nothing is skipped silently; only an object of the wrong class is
    // logged.
    Object* object = DereferenceInstanceID(id);
    if (object == nullptr)
        return nullptr;
    if (!object->IsDerivedFrom(Shader::GetTypeStatic()))
    {
        LogFormatted(kLogScriptingWarning, __FILE__, __LINE__, id, "A shader variant collection names a %s, not a shader; skipped", object->GetType()->className);
        return nullptr;
    }
    return static_cast<Shader*>(object);
}

void KeywordSetFromNames(const char* const* names, size_t count, ShaderKeywordSet& set)
{
    // Whatever the set held before is discarded, so the result depends on the names alone.
    set.Reset();
    const core::string separators(" \t");
    for (size_t i = 0; i < count; ++i)
    {
        // A null name is treated as an empty one and skipped.
        core::string name = TrimString(core::string(names[i] != nullptr ? names[i] : ""), separators);
        if (name.empty())
            continue;
        set.Enable(GetOrCreateShaderKeyword(name.c_str()));
    }
}

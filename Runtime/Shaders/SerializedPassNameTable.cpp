// Between the two forms of a pass's names: in files every parameter names itself by an index into
// the pass's name table and every variant lists its keywords as such indices; in memory records
// hold the texts and variants hold keyword bits.
#include "Runtime/Shaders/SerializedShader.h"
#include <algorithm>
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
const int32_t kMaxKeywordNameIndex = 65535;
const int32_t kKeywordNotLookedUp = -2;

// Visits every named record of a variant in the table's walk order.
template<class Visit>
void ForEachNamedRecord(SerializedSubProgram& sub, Visit&& visit)
{
    for (VectorParameter& p : sub.m_VectorParams)
        visit(p.m_Name, p.m_NameIndex);
    for (MatrixParameter& p : sub.m_MatrixParams)
        visit(p.m_Name, p.m_NameIndex);
    for (TextureParameter& p : sub.m_TextureParams)
        visit(p.m_Name, p.m_NameIndex);
    for (UAVParameter& p : sub.m_UAVParams)
        visit(p.m_Name, p.m_NameIndex);
    for (ConstantBuffer& cb : sub.m_ConstantBuffers)
        visit(cb.m_Name, cb.m_NameIndex);
    for (ConstantBuffer& cb : sub.m_ConstantBuffers)
    {
        for (VectorParameter& p : cb.m_VectorParams)
            visit(p.m_Name, p.m_NameIndex);
        for (MatrixParameter& p : cb.m_MatrixParams)
            visit(p.m_Name, p.m_NameIndex);
    }
    for (BufferBinding& p : sub.m_ConstantBufferBindings)
        visit(p.m_Name, p.m_NameIndex);
    for (BufferBinding& p : sub.m_BufferParams)
        visit(p.m_Name, p.m_NameIndex);
}

template<class Visit>
void ForEachUsedSubProgram(SerializedPass& pass, Visit&& visit)
{
    for (int kind = 0; kind < kShaderProgramKindCount; ++kind)
    {
        if ((pass.m_ProgramMask & (uint32_t(1) << kind)) == 0)
            continue;
        for (SerializedSubProgram& sub : pass.m_Programs[kind].m_SubPrograms)
            visit(sub);
    }
}

// Index to name, built once per resolve; the first name (in table order) of an index wins.
// Written tables number their names 0, 1, 2 ...: such a table is looked up directly by index,
// any other by binary search.
class IndexToName
{
public:
    explicit IndexToName(const SerializedNameIndexMap& table)
        : m_Entries(kMemTempAlloc), m_Direct(kMemTempAlloc)
    {
        (void)m_Entries.reserve(table.size());
        for (const auto& entry : table)
            if (entry.second != -1)
                m_Entries.push_back(Entry{entry.second, &entry.first});
        std::stable_sort(m_Entries.begin(), m_Entries.end(), [](const Entry& a, const Entry& b) { return a.index < b.index; });
        m_Entries.erase(std::unique(m_Entries.begin(), m_Entries.end(), [](const Entry& a, const Entry& b) { return a.index == b.index; }), m_Entries.end());
        bool dense = !m_Entries.empty() && m_Entries.front().index == 0 && m_Entries.back().index == int32_t(m_Entries.size() - 1);
        if (dense)
        {
            m_Direct.resize_uninitialized(m_Entries.size());
            for (size_t i = 0; i < m_Entries.size(); ++i)
                m_Direct[i] = m_Entries[i].name;
        }
    }

    const core::string* Find(int32_t index) const
    {
        const int32_t slot = FindSlot(index);
        return slot >= 0 ? m_Entries[size_t(slot)].name : nullptr;
    }
    // The position of an index's name among the distinct names, or -1: lets a caller keep what it
    // derived from a name once per name rather than once per use.
    int32_t FindSlot(int32_t index) const
    {
        if (!m_Direct.empty())
            return index >= 0 && size_t(index) < m_Direct.size() ? index : -1;
        const Entry* it = std::lower_bound(m_Entries.begin(), m_Entries.end(), index, [](const Entry& e, int32_t i) { return e.index < i; });
        return it != m_Entries.end() && it->index == index ? int32_t(it - m_Entries.begin()) : -1;
    }
    const core::string& NameAt(int32_t slot) const { return *m_Entries[size_t(slot)].name; }
    size_t Size() const { return m_Entries.size(); }
    bool IsEmpty() const { return m_Entries.empty(); }

private:
    struct Entry
    {
        int32_t index;
        const core::string* name;
    };
    dynamic_array<Entry> m_Entries;
    dynamic_array<const core::string*> m_Direct;
};
}

int32_t SerializedPass::GetOrAddNameIndex(const core::string& name)
{
    SerializedNameIndexMap::iterator it = m_NameIndices.find(name);
    if (it != m_NameIndices.end())
        return it->second;
    int32_t index = int32_t(m_NameIndices.size());
    m_NameIndices.emplace(core::string(name, kMemShader), index);
    return index;
}

PassNameTableResult SerializedPass::BuildNameIndices()
{
    m_NameIndices.clear();
    bool overflow = false;
    ForEachUsedSubProgram(*this, [&](SerializedSubProgram& sub) {
        ForEachNamedRecord(sub, [&](core::string& name, int32_t& nameIndex) { nameIndex = GetOrAddNameIndex(name); });
        sub.m_KeywordIndices.clear_dealloc();
        for (int k = 0; k < kMaxShaderKeywords; ++k)
        {
            if (!sub.m_KeywordSet.IsEnabled(k))
                continue;
            int32_t index = GetOrAddNameIndex(core::string(GetShaderKeywordName(k), kMemTempAlloc));
            // A 16-bit entry would name another keyword: store none rather than a wrong one.
            if (index > kMaxKeywordNameIndex)
            {
                overflow = true;
                continue;
            }
            if (sub.m_KeywordIndices.size() == sub.m_KeywordIndices.capacity())
                (void)sub.m_KeywordIndices.reserve(sub.m_KeywordIndices.capacity() == 0 ? 1 : sub.m_KeywordIndices.capacity() * 2);
            sub.m_KeywordIndices.push_back(uint16_t(index));
        }
    });
    if (!overflow)
        return PassNameTableResult::kBuilt;
    ForEachUsedSubProgram(*this, [](SerializedSubProgram& sub) { sub.m_KeywordIndices.clear_dealloc(); });
    return PassNameTableResult::kKeywordIndexOverflow;
}

void SerializedPass::ResolveNameIndices()
{
    IndexToName table(m_NameIndices);
    dynamic_array<int32_t> keywordOfSlot(table.Size(), kKeywordNotLookedUp, kMemTempAlloc);
    ForEachUsedSubProgram(*this, [&](SerializedSubProgram& sub) {
        if (!table.IsEmpty())
            ForEachNamedRecord(sub, [&](core::string& name, int32_t& nameIndex) {
                if (nameIndex == -1)
                    return;
                if (const core::string* found = table.Find(nameIndex))
                    name = *found;
            });
        sub.m_KeywordSet.Reset();
        for (uint16_t index : sub.m_KeywordIndices)
        {
            const int32_t slot = table.FindSlot(index);
            if (slot < 0)
                continue;
            // Variants share a few keywords: each name meets the registry once per pass.
            int32_t& keyword = keywordOfSlot[size_t(slot)];
            if (keyword == kKeywordNotLookedUp)
                keyword = GetOrCreateShaderKeyword(table.NameAt(slot).c_str());
            if (keyword != kInvalidShaderKeyword)
                sub.m_KeywordSet.Enable(keyword);
        }
    });
}

#pragma once
// Byte builders for program blob entries and platform blobs, written independently of the packer
// so that the readers are tested against a second writer.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace programblobbytes
{
struct Bytes
{
    std::vector<uint8_t> data;

    Bytes& Word(uint32_t v)
    {
        uint8_t b[4];
        memcpy(b, &v, 4);
        data.insert(data.end(), b, b + 4);
        return *this;
    }
    // Length, bytes, zero padding to 4.
    Bytes& String(const std::string& s)
    {
        Word(uint32_t(s.size()));
        data.insert(data.end(), s.begin(), s.end());
        while (data.size() % 4 != 0)
            data.push_back(0);
        return *this;
    }
    Bytes& Raw(const std::vector<uint8_t>& more)
    {
        data.insert(data.end(), more.begin(), more.end());
        return *this;
    }
};

// Magic, type and the four skipped words.
inline Bytes EntryHeader(uint32_t type)
{
    Bytes b;
    b.Word(201609010).Word(type).Word(0).Word(0).Word(0).Word(0);
    return b;
}

// The smallest valid entry: no keywords, code, bindings, groups or resources (48 bytes).
inline std::vector<uint8_t> MinimalEntry(uint32_t type)
{
    Bytes b = EntryHeader(type);
    b.Word(0).Word(0).Word(0).Word(0).Word(0).Word(0);
    return b.data;
}

// An entry with keywords, code and the given bindings, without parameters.
inline std::vector<uint8_t> CodeEntry(uint32_t type, const std::vector<std::string>& keywords, const std::string& code,
    const std::vector<std::pair<uint32_t, uint32_t>>& bindings = {})
{
    Bytes b = EntryHeader(type);
    b.Word(uint32_t(keywords.size()));
    for (const std::string& k : keywords)
        b.String(k);
    b.String(code);
    uint32_t mask = 0;
    for (const auto& p : bindings)
        mask |= 1u << (p.first & 31);
    b.Word(mask).Word(uint32_t(bindings.size()));
    for (const auto& p : bindings)
        b.Word(p.first).Word(p.second);
    b.Word(0).Word(0);
    return b.data;
}

// The decompressed platform blob: count, (offset, length) per entry, then the entries.
inline std::vector<uint8_t> PlatformTable(const std::vector<std::vector<uint8_t>>& entries)
{
    Bytes b;
    b.Word(uint32_t(entries.size()));
    uint32_t offset = uint32_t(4 + 8 * entries.size());
    for (const auto& e : entries)
    {
        b.Word(offset).Word(uint32_t(e.size()));
        offset += uint32_t(e.size());
    }
    for (const auto& e : entries)
        b.Raw(e);
    return b.data;
}
}

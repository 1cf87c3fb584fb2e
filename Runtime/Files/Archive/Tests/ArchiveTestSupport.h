#pragma once
// Small helpers of the archive tests: deterministic contents, a hand-laid "TovanFS" archive whose
// fields can be set to anything (for hostile layouts), and the engine's writer run into a file.
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Files/Archive/ArchiveStorageWriter.h"

namespace archivetests
{
// Bytes that no compressor can shrink (a fixed linear congruential sequence).
inline std::string RandomBytes(size_t size, uint32_t seed = 12345)
{
    std::string out(size, '\0');
    uint32_t state = seed;
    for (size_t i = 0; i < size; ++i)
    {
        state = state * 1664525u + 1013904223u;
        out[i] = char(state >> 24);
    }
    return out;
}

inline void PutU16(std::string& out, uint16_t v) { out += char(v >> 8); out += char(v); }
inline void PutU32(std::string& out, uint32_t v) { PutU16(out, uint16_t(v >> 16)); PutU16(out, uint16_t(v)); }
inline void PutU64(std::string& out, uint64_t v) { PutU32(out, uint32_t(v >> 32)); PutU32(out, uint32_t(v)); }

struct RawBlock
{
    uint32_t uncompressedSize;
    uint32_t compressedSize;
    uint16_t flags;
};

struct RawNode
{
    uint64_t offset;
    uint64_t size;
    uint32_t flags;
    std::string path;  // written with its NUL unless noNul
    bool noNul = false;
};

// header (version as given), blocks-info in front (stored), then data.
inline std::string LayArchive(const std::vector<RawBlock>& blocks, const std::vector<RawNode>& nodes, const std::string& data,
                              uint32_t version = 6, uint32_t blockCountOverride = 0)
{
    std::string info(16, '\0');
    PutU32(info, blockCountOverride ? blockCountOverride : uint32_t(blocks.size()));
    for (const RawBlock& block : blocks)
    {
        PutU32(info, block.uncompressedSize);
        PutU32(info, block.compressedSize);
        PutU16(info, block.flags);
    }
    PutU32(info, uint32_t(nodes.size()));
    for (const RawNode& node : nodes)
    {
        PutU64(info, node.offset);
        PutU64(info, node.size);
        PutU32(info, node.flags);
        info += node.path;
        if (!node.noNul)
            info += '\0';
    }
    std::string out = std::string("TovanFS") + '\0';
    PutU32(out, version);
    out += std::string("5.x.x") + '\0' + "2017.2.0b11" + '\0';
    PutU64(out, 50 + info.size() + data.size());
    PutU32(out, uint32_t(info.size()));
    PutU32(out, uint32_t(info.size()));
    PutU32(out, 0x40);
    return out + info + data;
}

// One stored block holding data and one node "n" over all of it.
inline std::string LayStoredArchive(const std::string& data)
{
    return LayArchive({{uint32_t(data.size()), uint32_t(data.size()), 0}}, {{0, data.size(), 4, "n"}}, data);
}
} // namespace archivetests

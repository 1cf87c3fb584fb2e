// The shared cache of decoded blocks of ArchiveStorageReader.
//
// An entry holds one block decoded whole, or a window of a streamed block with the stream's
// state. Entries are found and claimed under the cache mutex in one step, so two threads that want
// the same block decoded whole never both decode it: the second finds the first one's entry busy
// and sleeps on its event until the decode is done. Entries with no users and no decode running
// are reused, the least recently stamped first; the cache grows only to the number of entries in
// use at once.
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include <algorithm>
#include "Runtime/Core/Compression/Compression.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/Semaphore.h"

namespace
{
const uint32_t kNoBlock = 0xFFFFFFFFu;

// An LZMA stream never refers further back than the bytes it has produced, so a dictionary
// larger than its block is never used: the stream's header is made to ask for no more than the
// block's size (at least the format's 4 KiB), and a few hostile header bytes cannot make the
// decoder allocate far more than the block could ever hold.
void CapStreamDictionary(uint8_t* properties, uint64_t available, uint64_t blockSize)
{
    const uint64_t kMinimumDictionary = 4096;
    if (available < 5)
        return;
    const uint64_t asked = uint64_t(properties[1]) | uint64_t(properties[2]) << 8 | uint64_t(properties[3]) << 16 | uint64_t(properties[4]) << 24;
    const uint64_t cap = std::max(blockSize, kMinimumDictionary);
    if (asked <= cap)
        return;
    for (int i = 0; i < 4; ++i)
        properties[1 + i] = uint8_t(cap >> (8 * i));
}

enum DecodeStatus : int32_t
{
    kDecodeOk = 0,
    kDecodeNeedsData = 1,
    kDecodeInvalid = -1,
    kDecodeReadFailed = -2,
};
} // namespace

struct ArchiveCachedBlock
{
    uint32_t block = kNoBlock;
    // Offset inside the block of the first decoded byte held.
    uint64_t windowStart = 0;
    dynamic_array<uint8_t> decoded = dynamic_array<uint8_t>(kMemFile);
    // Readers copying from the entry, the decoder included. Changed under the cache mutex.
    int32_t users = 0;
    // Set while the entry is being decoded and, for a streamed block, while one reader uses it.
    // Changed under the cache mutex.
    bool busy = false;
    int32_t stamp = 0;
    // Threads sleeping on decoded until busy clears; counted under the cache mutex, so the decoder
    // posts exactly one signal per sleeper.
    int32_t waiters = 0;
    Semaphore decodedEvent;

    DecompressorStream* stream = nullptr;
    int32_t streamKind = -1;
    dynamic_array<uint8_t> input = dynamic_array<uint8_t>(kMemFile);
    uint64_t inputLength = 0;
    uint64_t inputConsumed = 0;
    uint64_t fetched = 0;
};

Decompressor* ArchiveStorageReader::GetDecompressor(int32_t kind)
{
    Mutex::AutoLock lock(m_CacheMutex);
    if (kind <= kCompressionNone || kind >= kDecoderKindCount)
    {
        // Logs that the kind is not supported.
        Decompressor* none = kind == kCompressionNone ? nullptr : CreateDecompressor(kind, kMemFile);
        if (none)
            TOVAN_DELETE(none, kMemFile);
        return nullptr;
    }
    if (m_Decoders[kind] == nullptr)
        m_Decoders[kind] = CreateDecompressor(kind, kMemFile);
    return m_Decoders[kind];
}

void ArchiveStorageReader::DestroyCache()
{
    Mutex::AutoLock lock(m_CacheMutex);
    for (ArchiveCachedBlock* entry : m_Cache)
    {
        if (entry->stream && entry->streamKind > 0 && entry->streamKind < kDecoderKindCount && m_Decoders[entry->streamKind])
            m_Decoders[entry->streamKind]->EndStreaming(entry->stream);
        TOVAN_DELETE(entry, kMemFile);
    }
    m_Cache.clear();
}

void ArchiveStorageReader::ResetEntry(ArchiveCachedBlock& entry, uint32_t block)
{
    const ArchiveStorageBlock& wanted = m_BlocksInfo.blocks[block];
    const int32_t kind = wanted.GetCompression();
    const bool streamed = wanted.IsStreamed() && kind != kCompressionNone;
    if (entry.stream && !(streamed && kind == entry.streamKind))
    {
        if (Decompressor* old = GetDecompressor(entry.streamKind))
            old->EndStreaming(entry.stream);
        entry.stream = nullptr;
        entry.streamKind = -1;
    }
    entry.block = block;
    entry.windowStart = 0;
    entry.decoded.clear();
    entry.input.clear();
    entry.inputLength = entry.inputConsumed = entry.fetched = 0;
    entry.stamp = ++m_UseClock;
}

ArchiveCachedBlock* ArchiveStorageReader::AcquireBlock(uint32_t block, uint64_t offset, int32_t& status)
{
    const bool streamed = m_BlocksInfo.blocks[block].IsStreamed();
    status = kDecodeOk;
    m_CacheMutex.Lock();
    for (size_t i = 0; i < m_Cache.size(); ++i)
    {
        ArchiveCachedBlock& entry = *m_Cache[i];
        if (entry.block != block)
            continue;
        if (!streamed)
        {
            ++entry.users;
            while (entry.busy && entry.block == block)
            {
                ++entry.waiters;
                m_CacheMutex.Unlock();
                (void)entry.decodedEvent.WaitForSignal();
                m_CacheMutex.Lock();
            }
            if (entry.block != block)
            {
                // Its decode failed meanwhile: decode it afresh below.
                --entry.users;
                continue;
            }
            entry.stamp = ++m_UseClock;
            m_CacheMutex.Unlock();
            return &entry;
        }
        if (entry.busy)
            continue;
        if (offset >= entry.windowStart && offset <= entry.windowStart + entry.decoded.size())
        {
            entry.busy = true;
            ++entry.users;
            entry.stamp = ++m_UseClock;
            m_CacheMutex.Unlock();
            return &entry;
        }
    }

    ArchiveCachedBlock* victim = nullptr;
    for (ArchiveCachedBlock* entry : m_Cache)
        if (entry->users == 0 && !entry->busy && (victim == nullptr || entry->stamp < victim->stamp))
            victim = entry;
    if (victim == nullptr)
    {
        victim = TOVAN_NEW(ArchiveCachedBlock, kMemFile)();
        m_Cache.push_back(victim);
    }
    ResetEntry(*victim, block);
    victim->busy = true;
    victim->users = 1;
    m_CacheMutex.Unlock();

    m_DecodeCount.fetch_add(1, std::memory_order_relaxed);
    status = streamed ? DecodeNextWindow(*victim) : DecodeWholeBlock(*victim);
    if (status == kDecodeOk || (streamed && status == kDecodeNeedsData))
    {
        if (!streamed)
            FinishUse(*victim);  // wakes the sleepers; the decoding thread stays a user
        return victim;
    }
    Mutex::AutoLock lock(m_CacheMutex);
    victim->block = kNoBlock;
    victim->decoded.clear();
    --victim->users;
    victim->busy = false;
    int32_t sleepers = victim->waiters;
    victim->waiters = 0;
    if (sleepers > 0)
        victim->decodedEvent.Signal(sleepers);
    return nullptr;
}

void ArchiveStorageReader::FinishUse(ArchiveCachedBlock& entry)
{
    Mutex::AutoLock lock(m_CacheMutex);
    entry.busy = false;
    int32_t sleepers = entry.waiters;
    entry.waiters = 0;
    if (sleepers > 0)
        entry.decodedEvent.Signal(sleepers);
}

int32_t ArchiveStorageReader::DecodeWholeBlock(ArchiveCachedBlock& entry)
{
    const ArchiveStorageBlock& block = m_BlocksInfo.blocks[entry.block];
    const uint64_t compressed = block.compressedSize;
    const uint64_t uncompressed = block.uncompressedSize;
    entry.windowStart = 0;
    entry.decoded.resize_uninitialized(size_t(uncompressed));
    if (uncompressed == 0)
        return kDecodeOk;
    uint64_t got = 0;
    if (compressed == uncompressed)
    {
        if (!ReadRaw(m_FileOffsets[entry.block], compressed, entry.decoded.data(), &got))
            return kDecodeReadFailed;
        return got < compressed ? kDecodeNeedsData : kDecodeOk;
    }
    Decompressor* decoder = GetDecompressor(block.GetCompression());
    if (decoder == nullptr)
        return kDecodeInvalid;
    entry.input.resize_uninitialized(size_t(compressed));
    if (!ReadRaw(m_FileOffsets[entry.block], compressed, entry.input.data(), &got))
        return kDecodeReadFailed;
    if (got < compressed)
        return kDecodeNeedsData;
    size_t in = size_t(compressed);
    size_t out = size_t(uncompressed);
    bool decoded = decoder->Decompress(entry.input.data(), &in, entry.decoded.data(), &out) && out == uncompressed;
    entry.input.clear();
    return decoded ? kDecodeOk : kDecodeInvalid;
}

int32_t ArchiveStorageReader::DecodeNextWindow(ArchiveCachedBlock& entry)
{
    const ArchiveStorageBlock& block = m_BlocksInfo.blocks[entry.block];
    Decompressor* decoder = GetDecompressor(block.GetCompression());
    if (decoder == nullptr)
        return kDecodeInvalid;
    if (entry.stream == nullptr || entry.fetched == 0)
    {
        // A stream starts (again) from the block's first byte.
        if (!decoder->BeginStreaming(&entry.stream))
            return kDecodeInvalid;
        entry.streamKind = block.GetCompression();
    }
    const uint64_t compressed = block.compressedSize;
    const uint64_t uncompressed = block.uncompressedSize;
    entry.windowStart += entry.decoded.size();
    const uint64_t window = std::min<uint64_t>(uncompressed - entry.windowStart, kStreamWindowSize);
    entry.decoded.resize_uninitialized(size_t(window));
    uint64_t produced = 0;
    int32_t status = kDecodeOk;
    while (produced < window)
    {
        if (entry.inputConsumed == entry.inputLength && entry.fetched < compressed)
        {
            uint64_t piece = std::min<uint64_t>(compressed - entry.fetched, kStreamWindowSize);
            entry.input.resize_uninitialized(size_t(piece));
            uint64_t got = 0;
            if (!ReadRaw(m_FileOffsets[entry.block] + entry.fetched, piece, entry.input.data(), &got))
            {
                status = kDecodeReadFailed;
                break;
            }
            if (entry.fetched == 0 && block.GetCompression() == kCompressionLZMA)
                CapStreamDictionary(entry.input.data(), got, uncompressed);
            entry.inputLength = got;
            entry.inputConsumed = 0;
            entry.fetched += got;
        }
        const bool haveInput = entry.inputConsumed < entry.inputLength;
        const bool lastCall = !haveInput && entry.fetched == compressed && entry.windowStart + window == uncompressed;
        if (!haveInput && !lastCall)
        {
            status = kDecodeNeedsData;
            break;
        }
        size_t in = size_t(entry.inputLength - entry.inputConsumed);
        size_t out = size_t(window - produced);
        if (!decoder->DecompressStream(entry.stream, entry.input.data() + entry.inputConsumed, &in, entry.decoded.data() + produced, &out, lastCall))
        {
            status = kDecodeInvalid;
            break;
        }
        entry.inputConsumed += in;
        produced += out;
        if (in == 0 && out == 0)
        {
            status = kDecodeNeedsData;
            break;
        }
    }
    entry.decoded.resize_uninitialized(size_t(produced));
    return status;
}

bool ArchiveStorageReader::ReadFromBlock(uint32_t block, uint64_t offset, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    *bytesRead = 0;
    const ArchiveStorageBlock& info = m_BlocksInfo.blocks[block];
    if (info.GetCompression() == kCompressionNone)
        return ReadRaw(m_FileOffsets[block] + offset, size, buffer, bytesRead);

    int32_t status = kDecodeOk;
    ArchiveCachedBlock* entry = AcquireBlock(block, offset, status);
    if (entry == nullptr)
        return status >= 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t copied = 0;
    while (copied < size)
    {
        const uint64_t wanted = offset + copied;
        const uint64_t windowEnd = entry->windowStart + entry->decoded.size();
        if (wanted >= entry->windowStart && wanted < windowEnd)
        {
            uint64_t n = std::min(size - copied, windowEnd - wanted);
            memcpy(out + copied, entry->decoded.data() + (wanted - entry->windowStart), size_t(n));
            copied += n;
            continue;
        }
        if (!info.IsStreamed() || windowEnd >= info.uncompressedSize || status != kDecodeOk)
            break;
        status = DecodeNextWindow(*entry);
        if (entry->decoded.empty())
            break;
    }
    Mutex::AutoLock lock(m_CacheMutex);
    --entry->users;
    if (info.IsStreamed())
        entry->busy = false;
    *bytesRead = copied;
    return status >= 0;
}

#include "Modules/AssetBundle/Loading/ArchiveStorageConverter.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Core/Compression/Compression.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Files/Archive/ArchiveFormat.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/Archive/ArchiveStorageWriter.h"
#include "Runtime/Files/FileEntryData.h"
#include "Runtime/Files/FileSystemTypes.h"
#include "Runtime/Files/MemoryFileAccessor.h"
#include "Runtime/Files/MemoryFileData.h"
#include "Runtime/Files/PathFunctions.h"
#include "Runtime/Jobs/ThreadedStreamBuffer.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Platform/Linux/ApplicationInfo.h"
#include <string>
#include <unistd.h>

// The source bytes as in-memory file data. Once the header has announced the archive's total
// size, that is the size the reader sees: reads beyond the bytes received so far come back short
// (or wait in the buffer, when threaded) instead of the layout looking truncated.
class StreamBufferFileData final : public MemoryFileData
{
public:
    explicit StreamBufferFileData(ThreadedStreamBuffer* buffer) : MemoryFileData(kMemFile), m_Buffer(buffer) {}
    ~StreamBufferFileData() override { TOVAN_DELETE(m_Buffer, kMemFile); }

    void* Lock() override { return nullptr; }
    void Unlock(void*) override {}
    uint64_t Read(uint64_t position, uint64_t size, void* buffer) override { return m_Buffer->Read(position, size, buffer); }
    uint64_t Write(uint64_t, uint64_t size, const void* source) override { return m_Buffer->Write(size, source); }
    void SetSize(uint64_t) override {}
    uint64_t GetSize() override { return std::max(m_Buffer->Length(), m_AnnouncedSize.load(std::memory_order_acquire)); }
    MemoryFileData* Clone() override { return nullptr; }

    void Announce(uint64_t size) { m_AnnouncedSize.store(size, std::memory_order_release); }

private:
    ThreadedStreamBuffer* m_Buffer;
    std::atomic<uint64_t> m_AnnouncedSize{0};
};

namespace
{
// Smallest input that can hold a signature and the start of a header.
const uint64_t kMinimumHeaderBytes = 12;
// The most blocks a bounded buffer is given; far above any chunk or read-ahead this engine uses.
const uint64_t kMaximumBoundedBlocks = 1u << 16;

bool IsRewriteNeeded(const ArchiveBlocksInfo& blocks, int32_t kind)
{
    for (const ArchiveStorageBlock& block : blocks.blocks)
    {
        const int32_t compression = block.GetCompression();
        if (kind == kCompressionLZ4)
        {
            if (block.IsStreamed() || (compression != kCompressionLZ4 && compression != kCompressionLZ4HC))
                return true;
        }
        else if (compression != kind || (block.IsStreamed() && compression != 0))
            return true;
    }
    return false;
}
}

ArchiveStorageConverter::ArchiveStorageConverter(ArchiveConverterListener* listener, bool threaded)
    : m_Listener(listener)
    , m_CopyBuffer(kMemFile)
    , m_Threaded(threaded)
{
    m_Buffer = TOVAN_NEW(ThreadedStreamBuffer, kMemFile)(kMemFile);
    m_Buffer->SetUnlimited(true);
    // Without a worker every step runs on the feeding thread, which must never wait for itself.
    if (!threaded)
        m_Buffer->Release(false);
    m_Data = TOVAN_NEW(StreamBufferFileData, kMemFile)(m_Buffer);
    m_Accessor = TOVAN_NEW(MemoryFileAccessor, kMemFile)(kMemFile, m_Data, kFileOpenRead);
    m_Data->Release();  // the accessor holds the only reference now
    m_SourceEntry = TOVAN_NEW(FileEntryData, kMemFile)();
    m_Worker.SetName("ArchiveStorageConverter");
}

ArchiveStorageConverter::~ArchiveStorageConverter()
{
    m_Buffer->Release(false);
    StopWorker();
    if (m_OutputFile != nullptr)
    {
        (void)m_OutputFile->Close();
        TOVAN_DELETE(m_OutputFile, kMemFile);
    }
    TOVAN_DELETE(m_Writer, kMemFile);
    if (m_Reader != nullptr)
    {
        m_Reader->CloseFile();
        m_Reader->Release();
    }
    TOVAN_DELETE(m_SourceEntry, kMemFile);
    TOVAN_DELETE(m_Accessor, kMemFile);
    RemoveSpillFile();
}

int32_t ArchiveStorageConverter::AddData(const void* bytes, uint64_t size)
{
    if (m_Threaded && m_WorkerFailed.load())
        return -1;
    const uint64_t taken = m_Buffer->Write(size, bytes);
    m_Received += taken;
    if (taken != size)
        return -1;
    if (!m_Threaded)
        return Step() == kStepFailed ? -1 : 0;
    if (!m_WorkerStarted && !StartWorker())
        return -1;
    return m_WorkerFailed.load() ? -1 : 0;
}

bool ArchiveStorageConverter::StartWorker()
{
    if (m_Worker.Run(&WorkerThread, this))
    {
        m_WorkerStarted = true;
        return true;
    }
    m_WorkerFailed = true;
    return false;
}

void ArchiveStorageConverter::StopWorker()
{
    // Joined even when it already ended on its own.
    if (!m_WorkerStarted)
        return;
    m_Worker.WaitForExit(true);
    m_WorkerStarted = false;
}

void* ArchiveStorageConverter::WorkerThread(void* self)
{
    ArchiveStorageConverter& converter = *static_cast<ArchiveStorageConverter*>(self);
    while (!converter.m_Worker.IsQuitSignaled())
    {
        const uint64_t seen = converter.m_Buffer->Length();
        const int32_t result = converter.Step();
        if (result == kStepFailed)
        {
            converter.m_WorkerFailed = true;
            // A producer blocked on a full buffer must not wait for a consumer that is gone.
            converter.m_Buffer->Release(false);
            converter.m_Buffer->ReleaseUpTo(converter.m_Buffer->Length());
            break;
        }
        // Caught up, or all done: sleep until more bytes or the end of input arrive.
        if (!converter.m_Buffer->WaitForMoreThan(seen) && result == kStepDone)
            break;
        if (result == kStepWaiting && converter.m_Buffer->Length() == seen)
            break;  // no more can come; Finish runs the last step on its own thread
    }
    return nullptr;
}

int32_t ArchiveStorageConverter::Step()
{
    if (!m_Ready)
    {
        const int32_t header = TryReadHeader();
        if (header != kStepDone)
            return header;
        if (m_Listener != nullptr && !m_Listener->PrepareOutput(*this, *m_Reader))
            return kStepFailed;
    }
    if (!m_DirectoryAnnounced && (m_Reader->IsDirectoryReady() || m_Reader->ReadDirectoryFromContent()))
    {
        m_DirectoryAnnounced = true;
        if (m_Listener != nullptr && !m_Listener->ValidateDirectory(*this, *m_Reader))
            return kStepFailed;
    }
    if (m_OutputFile != nullptr)
        return StepCopy();
    if (m_Writer != nullptr)
        return StepConvert();
    return kStepFailed;
}

int32_t ArchiveStorageConverter::TryReadHeader()
{
    if (m_MetadataEnd == 0)
    {
        if (m_Buffer->Length() < kMinimumHeaderBytes)
            return kStepWaiting;
        FileEntryData entry;
        MakeEntryForAccessor(entry, kMemFile, m_Accessor, false);
        File file;
        if (!m_Accessor->Seek(0, kFileSeekBegin) || !file.OpenEntry(entry, kFileOpenRead))
            return kStepFailed;
        ArchiveStorageHeader header;
        ArchiveBlocksInfo legacyBlocks;
        ArchiveReadResult result = ReadArchiveSignature(file, header);
        if (result == kArchiveReadOk && header.IsLegacyArchiveOrRaw() && !header.IsLegacyWebOrRaw())
            result = kArchiveReadInvalid;  // a whole "TovanArchive" cannot arrive in pieces
        if (result == kArchiveReadOk)
            result = header.IsLegacyWebOrRaw() ? ReadLegacyWebHeader(file, header, legacyBlocks) : ReadArchiveHeader(file, header);
        (void)file.Close();
        if (result != kArchiveReadOk)
            return result == kArchiveReadShort ? kStepWaiting : kStepFailed;
        if ((header.flags & kArchiveBlocksInfoAtEnd) != 0 && header.totalSize > m_BufferedArchiveLimit)
        {
            ErrorStringFormat("Refusing to buffer an archive of %llu bytes whose block table lies at its end (the limit is %llu bytes).",
                              (unsigned long long)header.totalSize, (unsigned long long)m_BufferedArchiveLimit);
            return kStepFailed;
        }
        m_MetadataEnd = header.GetMetadataEnd();
        if (header.totalSize != 0)
            m_Data->Announce(header.totalSize);
        // Only the raw form is both a legacy archive and a legacy web form.
        if (header.IsLegacyArchiveOrRaw() && header.IsLegacyWebOrRaw())
        {
            m_LegacyScan.active = true;
            m_LegacyScan.start = m_LegacyScan.position = header.GetDataOffset();
        }
        if ((header.flags & kArchiveBlocksInfoAtEnd) != 0 && header.totalSize > m_SpillBound && !BeginSpill(header.totalSize))
            return kStepFailed;
    }
    if (m_SpillTotal != 0)
    {
        const int32_t spilled = SpillArrivedBytes();
        if (spilled != kStepDone)
            return spilled;
    }
    // With the blocks-info at the end the whole archive has to arrive first.
    else if (m_MetadataEnd == 0 || m_Buffer->Length() < m_MetadataEnd)
        return kStepWaiting;
    if (m_LegacyScan.active && !m_InputComplete && !LegacyDirectoryHasArrived())
        return kStepWaiting;
    if (m_SpillTotal != 0)
        *m_SourceEntry = FileEntryData(m_SpillPath.c_str());
    else
        MakeEntryForAccessor(*m_SourceEntry, kMemFile, m_Accessor, false);
    ArchiveStorageReader* reader = TOVAN_NEW(ArchiveStorageReader, kMemFile)(kMemFile);
    // The entry's file must stay open for the reader's whole life: it cannot be reopened.
    m_SourceOpenAttempts.fetch_add(1, std::memory_order_relaxed);
    const ArchiveReadResult opened = reader->Open(*m_SourceEntry, 0, m_SpillTotal != 0);
    if (opened != kArchiveReadOk)
    {
        reader->Release();
        return opened == kArchiveReadShort ? kStepWaiting : kStepFailed;
    }
    m_Reader = reader;
    m_Done = 0;
    m_ToDo = reader->GetContentSize();
    m_Ready = true;
    // A block table read from the end leaves the accessor there: the content before it is still
    // to be read. A legacy raw directory is the start of the content, which is read again for the
    // rewrite: only the header before it may go.
    if ((reader->GetHeader().flags & kArchiveBlocksInfoAtEnd) == 0)
        ReleaseSourceUpTo(m_LegacyScan.active ? std::min(m_LegacyScan.start, m_Accessor->GetPosition()) : m_Accessor->GetPosition());
    return kStepDone;
}

bool ArchiveStorageConverter::LegacyDirectoryHasArrived()
{
    // A big-endian node count, then per node its path (NUL-terminated), offset and size (32 bits
    // each). Only the bytes that arrived since the last piece are looked at.
    LegacyDirectoryScan& scan = m_LegacyScan;
    const uint64_t available = m_Buffer->Length();
    uint8_t chunk[512];
    for (;;)
    {
        if (scan.nodesLeft == 0)
            return true;
        if (scan.nodesLeft < 0 || !scan.inPath)
        {
            const uint64_t need = scan.nodesLeft < 0 ? 4 : 8;
            if (scan.position > available || available - scan.position < need)
                return false;
            if (scan.nodesLeft < 0)
            {
                uint8_t count[4];
                if (m_Buffer->Read(scan.position, 4, count) != 4)
                    return false;
                scan.nodesLeft = int64_t(uint32_t(count[0]) << 24 | uint32_t(count[1]) << 16 | uint32_t(count[2]) << 8 | count[3]);
                // A count no directory may have: the open refuses it at once.
                if (scan.nodesLeft > int64_t(kArchiveMaxNodeCount))
                    return true;
            }
            else
                --scan.nodesLeft;
            scan.position += need;
            scan.inPath = true;
            continue;
        }
        if (scan.position >= available)
            return false;
        const uint64_t size = std::min<uint64_t>(sizeof(chunk), available - scan.position);
        if (m_Buffer->Read(scan.position, size, chunk) != size)
            return false;
        const uint8_t* end = static_cast<const uint8_t*>(memchr(chunk, 0, size_t(size)));
        scan.position += end != nullptr ? uint64_t(end - chunk) + 1 : size;
        scan.inPath = end == nullptr;
    }
}

void ArchiveStorageConverter::ReleaseSourceUpTo(uint64_t position)
{
    m_Buffer->ReleaseUpTo(position);
}

bool ArchiveStorageConverter::BeginSpill(uint64_t total)
{
    static std::atomic<uint32_t> s_SpillCounter{0};
    const core::string folder = m_SpillFolder.empty() ? GetTemporaryCachePath() : m_SpillFolder;
    if (folder.empty() || (!DirectoryExists(folder) && !CreateDirectory(folder)))
    {
        ErrorString("No folder to hold an archive whose block table lies at its end while it downloads");
        return false;
    }
    m_SpillPath = folder + "/ArchiveDownload-" + std::to_string(getpid()).c_str() + "-" + std::to_string(s_SpillCounter.fetch_add(1)).c_str() + ".tmp";
    m_SpillFile = TOVAN_NEW(File, kMemFile)();
    if (!m_SpillFile->Open(m_SpillPath.c_str(), kFileOpenWrite))
    {
        ErrorStringFormat("Unable to open the temporary file '%s' for a downloading archive", m_SpillPath.c_str());
        TOVAN_DELETE(m_SpillFile, kMemFile);
        m_SpillFile = nullptr;
        m_SpillPath.clear();
        return false;
    }
    m_SpillTotal = total;
    // The download now waits for the file to take the bytes instead of piling them up.
    if (m_Threaded)
    {
        m_Buffer->RaiseBlockLimit(std::max<uint64_t>(2, m_SpillBound / m_Buffer->GetBlockSize()));
        m_Buffer->SetUnlimited(false);
    }
    return true;
}

// Moves every published byte to the file; done once the whole archive is there and the file is
// open for reading.
int32_t ArchiveStorageConverter::SpillArrivedBytes()
{
    if (m_Spilled == m_SpillTotal)
        return kStepDone;
    if (m_CopyBuffer.size() < kCopyPiece)
        m_CopyBuffer.resize_uninitialized(kCopyPiece);
    const uint64_t available = std::min(m_Buffer->Length(), m_SpillTotal);
    while (m_Spilled < available)
    {
        const uint64_t read = m_Buffer->Read(m_Spilled, std::min<uint64_t>(kCopyPiece, available - m_Spilled), m_CopyBuffer.data());
        uint64_t written = 0;
        if (read == 0 || !m_SpillFile->Write(read, m_CopyBuffer.data(), &written) || written != read)
        {
            ErrorStringFormat("Failed to write the temporary file '%s' of a downloading archive", m_SpillPath.c_str());
            return kStepFailed;
        }
        m_Spilled += read;
        ReleaseSourceUpTo(m_Spilled);
    }
    if (m_Spilled < m_SpillTotal)
        return kStepWaiting;
    if (!m_SpillFile->Close() || !m_SpillFile->Open(m_SpillPath.c_str(), kFileOpenRead))
    {
        ErrorStringFormat("Failed to reopen the temporary file '%s' of a downloading archive", m_SpillPath.c_str());
        return kStepFailed;
    }
    return kStepDone;
}

void ArchiveStorageConverter::RemoveSpillFile()
{
    if (m_SpillFile != nullptr)
    {
        (void)m_SpillFile->Close();
        TOVAN_DELETE(m_SpillFile, kMemFile);
        m_SpillFile = nullptr;
    }
    if (!m_SpillPath.empty())
    {
        (void)DeleteFileOrDirectory(m_SpillPath);
        m_SpillPath.clear();
    }
}

bool ArchiveStorageConverter::ReadSource(uint64_t position, uint64_t size, void* buffer, uint64_t* read)
{
    if (m_SpillTotal != 0)
        return m_SpillFile->ReadAt(position, size, buffer, read);
    return m_Accessor->ReadAt(position, size, buffer, read);
}

int32_t ArchiveStorageConverter::StepCopy()
{
    if (m_CopyBuffer.size() < kCopyPiece)
        m_CopyBuffer.resize_uninitialized(kCopyPiece);
    while (m_Done < m_ToDo)
    {
        const uint64_t want = std::min<uint64_t>(kCopyPiece, m_ToDo - m_Done);
        uint64_t read = 0;
        if (!ReadSource(m_Done, want, m_CopyBuffer.data(), &read))
            return kStepFailed;
        if (read == 0)
            return kStepWaiting;
        uint64_t written = 0;
        if (!m_OutputFile->Write(read, m_CopyBuffer.data(), &written) || written != read)
            return kStepFailed;
        m_Done += read;
        ReleaseSourceUpTo(m_Done);
    }
    return kStepDone;
}

int32_t ArchiveStorageConverter::StepConvert()
{
    if (m_CopyBuffer.size() < m_ChunkSize)
        m_CopyBuffer.resize_uninitialized(m_ChunkSize);
    while (m_Done < m_ToDo)
    {
        const uint64_t want = std::min<uint64_t>(m_ChunkSize, m_ToDo - m_Done);
        uint64_t read = 0;
        if (!m_Reader->ReadAt(m_Done, want, m_CopyBuffer.data(), &read))
            return kStepFailed;
        if (read == 0)
            return kStepWaiting;
        if (!m_Writer->WriteData(m_CopyBuffer.data(), read))
            return kStepFailed;
        m_Done += read;
        ReleaseSourceUpTo(m_Accessor->GetPosition());
    }
    return kStepDone;
}

bool ArchiveStorageConverter::NeedsConversion(int32_t kind) const
{
    return m_Reader != nullptr && IsRewriteNeeded(m_Reader->GetBlocksInfo(), kind);
}

void ArchiveStorageConverter::BoundBufferForRewriting()
{
    // In 64 bits and clamped: a wrapped product would leave a buffer too small for one read of
    // the reader, and the producer and the worker would wait for each other for ever.
    // The largest compressed block counts too: the reader reads a whole block before the worker
    // releases anything, so a buffer smaller than one block could never be drained.
    uint64_t largestBlock = 0;
    for (const ArchiveStorageBlock& block : m_Reader->GetBlocksInfo().blocks)
        largestBlock = std::max<uint64_t>(largestBlock, block.compressedSize);
    const uint64_t readAhead = 3 * m_Reader->GetReadAheadEstimate();
    const uint64_t larger = std::max<uint64_t>({uint64_t(m_ChunkSize), readAhead, largestBlock});
    const uint64_t blocks = std::min<uint64_t>((2 * larger) / m_Buffer->GetBlockSize() + 2, kMaximumBoundedBlocks);
    m_Buffer->RaiseBlockLimit(blocks);
    m_Buffer->SetUnlimited(false);
}

bool ArchiveStorageConverter::OpenOutput(const core::string& path, int32_t kind, uint32_t chunkSize)
{
    if (m_OutputFile != nullptr || m_Writer != nullptr || m_Reader == nullptr)
        return false;
    if (NeedsConversion(kind))
    {
        m_ChunkSize = chunkSize != 0 ? chunkSize : 131072;
        m_Writer = TOVAN_NEW(ArchiveStorageWriter, kMemFile)();
        bool opened = m_Writer->Open(path, false);
        opened = opened && (kind != 0 ? m_Writer->BeginBlock(kind, 1, m_ChunkSize) : m_Writer->BeginStreamedBlock(0, 1));
        if (!opened)
        {
            TOVAN_DELETE(m_Writer, kMemFile);
            m_Writer = nullptr;
            return false;
        }
        // The blocks-info at the end means the whole source is buffered anyway.
        if (m_Threaded && (m_Reader->GetHeader().flags & kArchiveBlocksInfoAtEnd) == 0)
            BoundBufferForRewriting();
        return true;
    }
    m_OutputFile = TOVAN_NEW(File, kMemFile)();
    m_ToDo = m_Reader->GetHeader().totalSize;
    if (!m_OutputFile->Open(path.c_str(), kFileOpenWrite))
    {
        ErrorStringFormat("Unable to open archive file for writing: '%s'", path.c_str());
        TOVAN_DELETE(m_OutputFile, kMemFile);
        m_OutputFile = nullptr;
        return false;
    }
    return true;
}

bool ArchiveStorageConverter::Finish(uint32_t* crc)
{
    const bool finished = FinishConversion(crc);
    // A reader of the spilled source keeps its own open handle, which outlives the name.
    RemoveSpillFile();
    return finished;
}

bool ArchiveStorageConverter::FinishConversion(uint32_t* crc)
{
    m_Buffer->Flush();
    m_Buffer->Release(false);
    StopWorker();
    m_InputComplete = true;
    if (m_WorkerFailed.load() || Step() != kStepDone)
        return false;
    if (m_OutputFile != nullptr)
    {
        const bool closed = m_OutputFile->Close();
        TOVAN_DELETE(m_OutputFile, kMemFile);
        m_OutputFile = nullptr;
        if (!closed)
        {
            ErrorString("Failed to close archive file after conversion");
            return false;
        }
        if (crc != nullptr)
            *crc = 0;
        return true;
    }
    if (m_Writer == nullptr || !m_Reader->IsDirectoryReady())
        return false;
    for (const ArchiveNode& node : m_Reader->GetDirectory().nodes)
        (void)m_Writer->AddNode(node.path, node.flags, node.offset, node.size);
    const bool finished = m_Writer->Finish(crc);
    TOVAN_DELETE(m_Writer, kMemFile);
    m_Writer = nullptr;
    return finished;
}

uint64_t ArchiveStorageConverter::GetSourceArchiveSize() const
{
    return m_Ready ? m_Reader->GetHeader().totalSize : 0;
}

const ArchiveBlocksInfo* ArchiveStorageConverter::GetBlocksInfo() const
{
    return m_Ready ? &m_Reader->GetBlocksInfo() : nullptr;
}

const ArchiveDirectory* ArchiveStorageConverter::GetDirectory() const
{
    return m_Ready && m_Reader->IsDirectoryReady() ? &m_Reader->GetDirectory() : nullptr;
}

float ArchiveStorageConverter::GetProgress() const
{
    return m_Ready && m_ToDo != 0 ? float(double(m_Done) / double(m_ToDo)) : 0.0f;
}

uint64_t ArchiveStorageConverter::EstimateOutputSize() const
{
    if (!m_Ready)
        return 0;
    const ArchiveStorageReader& reader = *m_Reader;
    return reader.GetHeader().GetHeaderSize() + reader.GetBlocksInfo().GetSerializedSize() + reader.GetDirectory().GetSerializedSize() + m_ToDo;
}

void ArchiveStorageConverter::SetThreadPriority(int32_t priority)
{
    m_Worker.SetPriority(static_cast<ThreadPriority>(priority));
}

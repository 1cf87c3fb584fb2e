#pragma once
// Takes an archive's bytes as they arrive and, once its header is in, either copies the archive
// unchanged into an output file or rewrites its content into a new archive of another compression
// while the rest is still arriving. Works one step per piece on the caller's thread, or on a
// worker of its own fed through a bounded stream buffer.
//
// Threads: AddData and Finish on one feeding thread; the listener is called where the conversion
// runs (the feeding thread, or the worker). A worker that has caught up waits on the buffer for
// more bytes or for the end of input; it never polls.
#include <atomic>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Files/File.h"
#include "Runtime/Jobs/Thread.h"

class ArchiveStorageConverter;
class ArchiveStorageReader;
class ArchiveStorageWriter;
class MemoryFileAccessor;
class StreamBufferFileData;
class ThreadedStreamBuffer;
struct ArchiveBlocksInfo;
struct ArchiveDirectory;

class ArchiveConverterListener
{
public:
    // The source header and block table are known: choose the output (OpenOutput). False aborts.
    virtual bool PrepareOutput(ArchiveStorageConverter& converter, ArchiveStorageReader& reader) = 0;
    // The source directory is known. False aborts.
    virtual bool ValidateDirectory(ArchiveStorageConverter& converter, ArchiveStorageReader& reader) = 0;

protected:
    virtual ~ArchiveConverterListener() = default;
};

class ArchiveStorageConverter
{
public:
    // An archive whose blocks-info lies at its end has to arrive whole before anything converts;
    // larger announced totals are refused. One larger than the spill bound is written to a
    // temporary file in the spill folder as it arrives instead of being held in memory; the file
    // goes when Finish ends or the converter is destroyed.
    static constexpr uint64_t kDefaultBufferedArchiveLimit = 1ull << 30;
    static constexpr uint64_t kDefaultSpillBound = 8ull << 20;
    static constexpr uint64_t kCopyPiece = 65536;

    enum StepResult : int32_t
    {
        kStepDone = 0,
        kStepWaiting = 1,
        kStepFailed = -1,
    };

    ArchiveStorageConverter(ArchiveConverterListener* listener, bool threaded);
    ~ArchiveStorageConverter();
    ArchiveStorageConverter(const ArchiveStorageConverter&) = delete;
    ArchiveStorageConverter& operator=(const ArchiveStorageConverter&) = delete;

    // 0, or -1 when the bytes were refused or the conversion failed. Blocks while a threaded,
    // bounded buffer is full.
    int32_t AddData(const void* bytes, uint64_t size);
    // From PrepareOutput. Kind 0 stores, kind 2 is LZ4.
    bool OpenOutput(const core::string& path, int32_t kind, uint32_t chunkSize);
    // Ends the input, finishes the conversion and closes the output; false when the archive did
    // not arrive whole or could not be written.
    bool Finish(uint32_t* crc);

    bool IsReady() const { return m_Ready; }
    uint64_t GetSourceArchiveSize() const;
    const ArchiveBlocksInfo* GetBlocksInfo() const;
    // Null until the source directory is known.
    const ArchiveDirectory* GetDirectory() const;
    uint64_t GetConvertedBytes() const { return m_Done; }
    float GetProgress() const;
    uint64_t EstimateOutputSize() const;
    bool NeedsConversion(int32_t kind) const;
    void SetThreadPriority(int32_t priority);
    void SetBufferedArchiveLimit(uint64_t bytes) { m_BufferedArchiveLimit = bytes; }
    // At least two buffer blocks. Before the first bytes arrive.
    void SetSpillBound(uint64_t bytes) { m_SpillBound = bytes; }
    // The player's temporary cache folder unless set.
    void SetSpillFolder(const core::string& folder) { m_SpillFolder = folder; }
    // Empty while nothing is spilled. On the thread the conversion runs on.
    const core::string& GetSpillPath() const { return m_SpillPath; }
    // The bytes the source buffer holds; for tests and statistics.
    ThreadedStreamBuffer& GetStreamBuffer() { return *m_Buffer; }
    // How often the source archive was opened to read its header, block table and (legacy raw)
    // directory; for tests and statistics.
    uint32_t GetSourceOpenAttempts() const { return m_SourceOpenAttempts; }

private:
    int32_t Step();
    int32_t TryReadHeader();
    bool LegacyDirectoryHasArrived();
    int32_t StepCopy();
    int32_t StepConvert();
    void ReleaseSourceUpTo(uint64_t position);
    bool FinishConversion(uint32_t* crc);
    bool BeginSpill(uint64_t total);
    int32_t SpillArrivedBytes();
    void RemoveSpillFile();
    bool ReadSource(uint64_t position, uint64_t size, void* buffer, uint64_t* read);
    void BoundBufferForRewriting();
    bool StartWorker();
    void StopWorker();
    static void* WorkerThread(void* self);

    ArchiveConverterListener* m_Listener;
    ThreadedStreamBuffer* m_Buffer;
    StreamBufferFileData* m_Data;
    MemoryFileAccessor* m_Accessor;
    FileEntryData* m_SourceEntry;
    ArchiveStorageReader* m_Reader = nullptr;
    uint64_t m_Received = 0;
    uint64_t m_MetadataEnd = 0;
    // A legacy raw archive's directory follows its header uncompressed and is read with the
    // header; the bytes that arrive are scanned once for its end, so that the archive is opened
    // once the directory is whole rather than read again from its start for every piece.
    struct LegacyDirectoryScan
    {
        bool active = false;
        uint64_t start = 0;        // where the directory (the content) starts
        uint64_t position = 0;     // the next byte to scan
        int64_t nodesLeft = -1;    // -1 until the node count is read
        bool inPath = true;        // in a node's NUL-terminated path, or its two 32-bit numbers
    };
    LegacyDirectoryScan m_LegacyScan;
    // Set by Finish: no more bytes come, so the archive is opened with what arrived.
    bool m_InputComplete = false;
    std::atomic<uint32_t> m_SourceOpenAttempts{0};
    // Written where the conversion runs and read by the feeding thread's progress and size
    // questions: atomics, m_Ready published after the reader it guards.
    std::atomic<uint64_t> m_Done{0};
    std::atomic<uint64_t> m_ToDo{0};
    uint64_t m_BufferedArchiveLimit = kDefaultBufferedArchiveLimit;
    uint64_t m_SpillBound = kDefaultSpillBound;
    core::string m_SpillFolder;
    core::string m_SpillPath;
    // Written while the archive arrives, then read by the copy.
    File* m_SpillFile = nullptr;
    uint64_t m_Spilled = 0;
    uint64_t m_SpillTotal = 0;
    std::atomic<bool> m_Ready{false};
    bool m_DirectoryAnnounced = false;
    File* m_OutputFile = nullptr;
    ArchiveStorageWriter* m_Writer = nullptr;
    dynamic_array<uint8_t> m_CopyBuffer;
    uint32_t m_ChunkSize = 0;
    Thread m_Worker;
    bool m_Threaded;
    bool m_WorkerStarted = false;
    std::atomic<bool> m_WorkerFailed{false};
};

/*
 * Writes a download to a temporary path and moves it to its destination only in Commit. SetPath
 * comes first and clears the file state of the previous download; the first chunk opens the file,
 * and OnComplete or OnFailed closes it before the base class is told. The owner then keeps the
 * data with Commit or drops it with Discard.
 */
#include "Modules/CloudWebServices/DownloadTarget.h"
#include "Runtime/Files/FileHelpers.h"
#include "Runtime/Files/FileSystemTypes.h"

void DownloadTarget::Reset()
{
    m_Done.store(false, std::memory_order_release);
    m_Failed.store(false, std::memory_order_release);
}

void DownloadTarget::Finish(bool failed)
{
    // The result is stored before m_Done, so a thread that sees done with acquire order also sees
    // the right result. The listener comes last and finds both set.
    m_Failed.store(failed, std::memory_order_release);
    m_Done.store(true, std::memory_order_release);
    if (m_Listener != nullptr)
        m_Listener->OnDownloadFinished(this);
}

FileDownloadTarget::FileDownloadTarget(DownloadTargetListener* listener) : DownloadTarget(listener), m_Path(kMemString) {}

FileDownloadTarget::~FileDownloadTarget()
{
    CloseFile();
    // m_Opened outlasts CloseFile and so marks a temporary file that was neither committed nor
    // discarded.
    if (m_Opened)
        DeletePathIfExists(TemporaryPath().c_str(), false);
}

void FileDownloadTarget::CloseFile()
{
    if (m_File.WasOpened())
        m_File.Close();
}

bool FileDownloadTarget::SetPath(const core::string& path)
{
    CloseFile();
    if (m_Opened)
        DeletePathIfExists(TemporaryPath().c_str(), false);
    m_PathReady = m_Opened = m_OpenFailed = false;
    m_BytesWritten.store(0, std::memory_order_release);
    m_ContentLength.store(0, std::memory_order_release);
    m_Path = path;
    const size_t slash = path.rfind('/');
    // For "a/b/c.txt" this creates "a/b". If this or the next step fails, m_PathReady stays false
    // and Open refuses.
    if (slash != core::string::npos && slash > 0 && !CreateDirectoryRecursive(path.substr(0, slash)))
        return false;
    if (!CreateEmptyFile(path.c_str()))
        return false;
    m_PathReady = true;
    return true;
}

bool FileDownloadTarget::Open()
{
    m_Opened = m_PathReady && m_File.Open(TemporaryPath().c_str(), kFileOpenWrite);
    if (!m_Opened)
    {
        CloseFile();
        // Remembered so that later chunks are refused without another attempt, until SetPath
        // clears it.
        m_OpenFailed = true;
    }
    return m_Opened;
}

size_t FileDownloadTarget::OnReceiveData(const void* data, size_t count)
{
    if (m_OpenFailed)
        return 0;
    if (!m_Opened && !Open())
        return 0;
    const uint64_t before = m_BytesWritten.load(std::memory_order_acquire);
    // A limit of 0 means none. With a limit of 1000 and 900 bytes written, a chunk of 100 fits and
    // one of 101 is refused whole.
    if (m_MaximumBytes != 0 && before + count > m_MaximumBytes)
        return 0;
    uint64_t written = 0;
    if (count > 0 && !m_File.Write(count, data, &written))
        written = 0;
    m_BytesWritten.store(before + written, std::memory_order_release);
    return size_t(written);
}

void FileDownloadTarget::OnComplete()
{
    CloseFile();
    DownloadTarget::OnComplete();
}

void FileDownloadTarget::OnFailed()
{
    CloseFile();
    DownloadTarget::OnFailed();
}

bool FileDownloadTarget::Commit()
{
    CloseFile();
    // Without a temporary file there is nothing to move, and the answer is whether SetPath
    // succeeded.
    if (!m_Opened)
        return m_PathReady;
    m_Opened = false;
    return MoveFileNotDirectory(TemporaryPath(), m_Path);
}

void FileDownloadTarget::Discard()
{
    CloseFile();
    if (m_Opened)
        DeletePathIfExists(TemporaryPath().c_str(), false);
    m_Opened = false;
}

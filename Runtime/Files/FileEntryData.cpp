#include "Runtime/Files/FileEntryData.h"
#include <cstring>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Paths/PathNameUtility.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemHandler.h"
#include "Runtime/Files/LocalFileSystem.h"

FileEntryData::FileEntryData()
    : m_Handler(nullptr), m_FileOperations(nullptr), m_Word(nullptr), m_NativeHandle(nullptr), m_LastError(kFileErrorNone)
{
    m_Path[0] = 0;
}

FileEntryData::FileEntryData(const char* path) : FileEntryData()
{
    SetPath(path);
}

FileEntryData::FileEntryData(const char* path, FileSystemHandler* handler) : FileEntryData()
{
    SetPathWithHandler(path, handler);
}

FileEntryData::FileEntryData(const FileEntryData& other) : FileEntryData()
{
    CopyAndAttach(other);
}

FileEntryData::~FileEntryData()
{
    if (m_Handler)
        m_Handler->ReleaseEntry(*this);
}

void FileEntryData::Clear()
{
    if (m_Handler)
        m_Handler->ReleaseEntry(*this);
    m_Path[0] = 0;
    m_Handler = nullptr;
    m_FileOperations = nullptr;
    m_Word = nullptr;
    m_NativeHandle = nullptr;
    m_LastError = kFileErrorNone;
}

bool FileEntryData::CopyPathIn(const char* path, size_t length)
{
    // A cut path would name another file: delete, move and open must never act on it.
    if (length > kMaxPathLength)
    {
        ErrorStringFormat("Path is too long (%zu characters, at most %zu are supported): '%.200s...'", length, kMaxPathLength, path);
        m_LastError = kFileErrorFailure;
        return false;
    }
    memcpy(m_Path, path, length);
    m_Path[length] = 0;
    ConvertBackslashesToSlashes(m_Path);
    return true;
}

bool FileEntryData::ReplacePathText(const char* path, size_t length)
{
    if (length > kMaxPathLength)
        return false;
    memmove(m_Path, path, length);
    m_Path[length] = 0;
    return true;
}

bool FileEntryData::SetPath(const char* path)
{
    Clear();
    if (path == nullptr)
        return false;
    FileSystem* fileSystem = GetFileSystem();
    core::string resolved(path, kMemTempAlloc);
    char* d = resolved.mutable_data();
    ConvertBackslashesToSlashes(d);
    // Relative paths resolve against the engine's cached current directory, never the process's.
    if (fileSystem && !resolved.empty() && !fileSystem->IsAbsolute(resolved.c_str()))
        resolved = fileSystem->ToAbsolute(resolved.c_str());
    if (!CopyPathIn(resolved.c_str(), resolved.size()))
        return false;
    if (fileSystem == nullptr)
        return true;
    if (FileSystemHandler* handler = fileSystem->FindHandlerForPath(m_Path))
        handler->AttachEntry(*this);
    return true;
}

bool FileEntryData::SetPathWithHandler(const char* path, FileSystemHandler* handler)
{
    Clear();
    if (path == nullptr || !CopyPathIn(path, strlen(path)))
        return false;
    if (handler)
        handler->AttachEntry(*this);
    return true;
}

void FileEntryData::CopyAndAttach(const FileEntryData& other)
{
    m_Handler = other.m_Handler;
    m_FileOperations = other.m_FileOperations;
    m_Word = nullptr;
    m_NativeHandle = nullptr;
    m_LastError = kFileErrorNone;
    memcpy(m_Path, other.m_Path, kPathBufferSize);
    m_Path[kMaxPathLength] = 0;
    if (m_Handler)
        m_Handler->AttachEntry(*this);
}

void FileEntryData::Assign(const FileEntryData& other)
{
    if (this == &other)
        return;
    if (m_Handler)
        m_Handler->ReleaseEntry(*this);
    CopyAndAttach(other);
}

#define FORWARD_TO_HANDLER(Signature, Call, fallback) \
    Signature { return m_Handler ? m_Handler->Call : fallback; }
FORWARD_TO_HANDLER(bool FileEntryData::IsDirectory(), IsDirectory(*this), false)
FORWARD_TO_HANDLER(bool FileEntryData::TestFileFlagBit2(), TestFileFlagBit2(*this), false)
FORWARD_TO_HANDLER(bool FileEntryData::IsSymbolicLink(), IsSymbolicLink(*this), false)
FORWARD_TO_HANDLER(bool FileEntryData::IsReadOnly(), IsReadOnly(*this), false)
FORWARD_TO_HANDLER(bool FileEntryData::SetReadOnly(bool readOnly), SetReadOnly(*this, readOnly), false)
FORWARD_TO_HANDLER(DateTimeTicks FileEntryData::GetLastModificationTime(), GetLastModificationTime(*this), 0)
FORWARD_TO_HANDLER(bool FileEntryData::IsLocked(), IsLocked(*this), false)
FORWARD_TO_HANDLER(bool FileEntryData::SetFileFlags(uint32_t mask, uint32_t flags), SetFileFlags(*this, mask, flags), false)
FORWARD_TO_HANDLER(bool FileEntryData::CreateAsFile(), CreateAsFile(*this), false)
FORWARD_TO_HANDLER(bool FileEntryData::CreateAsDirectory(), CreateAsDirectory(*this), false)
FORWARD_TO_HANDLER(bool FileEntryData::Delete(bool recursive), Delete(*this, recursive), false)
FORWARD_TO_HANDLER(bool FileEntryData::DeleteRecursively(), DeleteRecursively(*this), false)
FORWARD_TO_HANDLER(bool FileEntryData::ResolveRealPath(FileEntryData& resolved), ResolveRealPath(m_Path, resolved), false)
FORWARD_TO_HANDLER(bool FileEntryData::Touch(), Touch(*this), false)
FORWARD_TO_HANDLER(bool FileEntryData::IsAvailable(bool flag), IsAvailable(*this, flag), false)
FORWARD_TO_HANDLER(bool FileEntryData::Exists(), Exists(*this), false)
FORWARD_TO_HANDLER(bool FileEntryData::Move(FileEntryData& target), Move(*this, target), false)
#undef FORWARD_TO_HANDLER

FileInfo128 FileEntryData::GetFileInfo128()
{
    if (m_Handler)
        return m_Handler->GetFileInfo128(*this);
    FileInfo128 zero;
    memset(&zero, 0, sizeof(zero));
    return zero;
}

uint64_t FileEntryData::GetSize()
{
    return m_FileOperations ? m_FileOperations->GetSize(*this) : 0;
}

bool FileEntryData::IsExistingDirectory()
{
    return IsDirectory() && Exists();
}

bool FileEntryData::ExistsOnLocalDisk()
{
    FileSystem* fileSystem = GetFileSystem();
    LocalFileSystem* local = fileSystem ? fileSystem->GetLocalHandler() : nullptr;
    return local != nullptr && local->Exists(*this);
}

bool FileEntryData::QueryFileInfo128(FileInfo128& info)
{
    memset(&info, 0, sizeof(info));
    if (ExistsOnLocalDisk())
        return false;
    return m_Handler != nullptr && m_Handler->QueryFileInfo128(*this, info);
}

bool FileEntryData::GetParent(FileEntryData& parent)
{
    if (m_Handler == nullptr)
        return false;
    core::string parentPath(kMemTempAlloc);
    if (!m_Handler->GetParent(m_Path, parentPath))
        return false;
    return parent.SetPath(parentPath.c_str());
}

bool FileEntryData::Lock(int32_t lockMode, File* file)
{
    if (m_Handler == nullptr || !m_Handler->Lock(*this, lockMode))
        return false;
    if (file)
        file->TakeOverLockedEntry(*this);
    return true;
}

bool FileEntryData::MoveWithinHandler(FileEntryData& target)
{
    if (m_Handler != nullptr && SharesHandlerWith(target))
        return m_Handler->Move(*this, target);
    m_LastError = kFileErrorOtherDevice;
    return false;
}

const char* FindFileNameInPath(const char* path)
{
    if (const char* slash = strrchr(path, '/'))
        return slash + 1;
    if (const char* backslash = strrchr(path, '\\'))
        return backslash + 1;
    return path;
}

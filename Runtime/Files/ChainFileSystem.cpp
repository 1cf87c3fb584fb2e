/*
 * Combines several handlers into one by walking the list from the last added to the first. Most
 * operations are offered to one child after another until one returns true. Questions such as size
 * or directory, where 0 or false is a real answer, first look for the child that has the path and
 * go to it alone. Calls that return a path, a name or file information take the first result that
 * counts as an answer. Enumeration differs and asks every child.
 */
#include "Runtime/Files/ChainFileSystem.h"
#include <cstring>
#include "Runtime/Files/FileEntryData.h"
#include "Runtime/Files/FileSystemEntry.h"

// Children after the first true are not called, so an operation that changes files takes effect in
// one successful child. The unsigned index runs from the size down to 1 and is used minus one,
// which avoids wrapping below 0; an empty list gives false.
template<class Call>
bool ChainFileSystem::AnyChild(Call call)
{
    for (size_t i = m_Handlers.size(); i > 0; --i)
        if (call(m_Handlers[i - 1]))
            return true;
    return false;
}

void ChainFileSystem::Remove(FileSystemHandler* handler)
{
    // Going backwards allows erasing on the way, as only elements already visited shift: removing
    // A from [A, B, A] erases index 2, then index 0, and leaves [B].
    for (size_t i = m_Handlers.size(); i > 0; --i)
        if (m_Handlers[i - 1] == handler)
            m_Handlers.erase(m_Handlers.begin() + (i - 1));
}

FileSystemHandler* ChainFileSystem::FindExisting(FileEntryData& entry)
{
    for (size_t i = m_Handlers.size(); i > 0; --i)
        if (m_Handlers[i - 1]->Exists(entry))
            return m_Handlers[i - 1];
    return nullptr;
}

bool ChainFileSystem::Open(FileEntryData& entry, int32_t mode, int32_t flags)
{
    return AnyChild([&](FileSystemHandler* h) { return h->Open(entry, mode, flags); });
}

uint64_t ChainFileSystem::GetSize(FileEntryData& entry)
{
    // A size of 0 is valid for an empty file, so it cannot serve as the sign to try the next
    // child.
    FileSystemHandler* h = FindExisting(entry);
    return h ? h->GetSize(entry) : 0;
}

bool ChainFileSystem::IsPathHandled(const char* path)
{
    return AnyChild([&](FileSystemHandler* h) { return h->IsPathHandled(path); });
}

core::string ChainFileSystem::ToAbsolute(const char* path)
{
    size_t length = strlen(path);
    for (size_t i = m_Handlers.size(); i > 0; --i)
    {
        core::string converted = m_Handlers[i - 1]->ToAbsolute(path);
        // Text that comes back unchanged counts as not converted, and the next child is asked. The
        // lengths are compared first, so memcmp stays within both strings.
        if (converted.size() != length || memcmp(converted.c_str(), path, length) != 0)
            return converted;
    }
    return core::string(path, kMemString);
}

bool ChainFileSystem::IsAbsolute(const char* path)
{
    return AnyChild([&](FileSystemHandler* h) { return h->IsAbsolute(path); });
}

void ChainFileSystem::AttachEntry(FileEntryData& entry)
{
    entry.SetHandler(this, this);
}

bool ChainFileSystem::GetParent(const char* path, core::string& parent)
{
    return AnyChild([&](FileSystemHandler* h) { return h->GetParent(path, parent); });
}

const char* ChainFileSystem::GetLastPathComponent(const char* path)
{
    for (size_t i = m_Handlers.size(); i > 0; --i)
        if (const char* name = m_Handlers[i - 1]->GetLastPathComponent(path))
            return name;
    return nullptr;
}

bool ChainFileSystem::IsDirectory(FileEntryData& entry)
{
    // With [disk, archive], a plain file in the archive gives false even when the disk has a
    // directory at that path.
    FileSystemHandler* h = FindExisting(entry);
    return h && h->IsDirectory(entry);
}

bool ChainFileSystem::TestFileFlagBit2(FileEntryData& entry)
{
    FileSystemHandler* h = FindExisting(entry);
    return h && h->TestFileFlagBit2(entry);
}

bool ChainFileSystem::IsSymbolicLink(FileEntryData& entry)
{
    FileSystemHandler* h = FindExisting(entry);
    return h && h->IsSymbolicLink(entry);
}

DateTimeTicks ChainFileSystem::GetLastModificationTime(FileEntryData& entry)
{
    FileSystemHandler* h = FindExisting(entry);
    return h ? h->GetLastModificationTime(entry) : 0;
}

bool ChainFileSystem::IsLocked(FileEntryData& entry)
{
    // Asks beyond the child that has the path, so a lock reported by an earlier child counts too.
    return AnyChild([&](FileSystemHandler* h) { return h->IsLocked(entry); });
}

bool ChainFileSystem::QueryFileInfo128(FileEntryData& entry, FileInfo128& info)
{
    return AnyChild([&](FileSystemHandler* h) { return h->QueryFileInfo128(entry, info); });
}

bool ChainFileSystem::SetFileFlags(FileEntryData& entry, uint32_t mask, uint32_t flags)
{
    return AnyChild([&](FileSystemHandler* h) { return h->SetFileFlags(entry, mask, flags); });
}

bool ChainFileSystem::CreateAsFile(FileEntryData& entry)
{
    return AnyChild([&](FileSystemHandler* h) { return h->CreateAsFile(entry); });
}

bool ChainFileSystem::CreateAsDirectory(FileEntryData& entry)
{
    return AnyChild([&](FileSystemHandler* h) { return h->CreateAsDirectory(entry); });
}

bool ChainFileSystem::Delete(FileEntryData& entry, bool recursive)
{
    return AnyChild([&](FileSystemHandler* h) { return h->Delete(entry, recursive); });
}

bool ChainFileSystem::ResolveRealPath(const char* path, FileEntryData& resolved)
{
    return AnyChild([&](FileSystemHandler* h) { return h->ResolveRealPath(path, resolved); });
}

bool ChainFileSystem::Lock(FileEntryData& entry, int32_t lockMode)
{
    return AnyChild([&](FileSystemHandler* h) { return h->Lock(entry, lockMode); });
}

bool ChainFileSystem::Copy(FileEntryData& source, FileEntryData& destination)
{
    // Both entries go to the same child in one call, so a single handler must deal with source and
    // destination.
    return AnyChild([&](FileSystemHandler* h) { return h->Copy(source, destination); });
}

bool ChainFileSystem::Move(FileEntryData& source, FileEntryData& destination)
{
    return AnyChild([&](FileSystemHandler* h) { return h->Move(source, destination); });
}

FileInfo128 ChainFileSystem::GetFileInfo128(FileEntryData& entry)
{
    for (size_t i = m_Handlers.size(); i > 0; --i)
    {
        FileInfo128 info = m_Handlers[i - 1]->GetFileInfo128(entry);
        // All-zero information means no answer; when no child has one, the base class supplies the
        // result.
        if (!info.IsZero())
            return info;
    }
    return FileSystemHandler::GetFileInfo128(entry);
}

bool ChainFileSystem::IsAvailable(FileEntryData& entry, bool flag)
{
    return AnyChild([&](FileSystemHandler* h) { return h->IsAvailable(entry, flag); });
}

bool ChainFileSystem::Enumerate(FileEntryData& directory, dynamic_array<FileSystemEntry>& out, bool recursive, uint64_t* word, uint32_t filter)
{
    bool any = false;
    // The |= still calls the remaining children after a success, so their results gather in the
    // same list; entries with equal paths are not merged here.
    for (size_t i = m_Handlers.size(); i > 0; --i)
        any |= m_Handlers[i - 1]->Enumerate(directory, out, recursive, word, filter);
    return any;
}

bool ChainFileSystem::Exists(FileEntryData& entry)
{
    return AnyChild([&](FileSystemHandler* h) { return h->Exists(entry); });
}

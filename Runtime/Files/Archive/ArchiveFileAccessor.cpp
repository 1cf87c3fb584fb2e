/*
 * Maps positions within a node to positions in the archive's content, cuts reads at the node's
 * size and passes them to the reader. The constructor takes a reference and then an open hold.
 * Close gives them back in the opposite order and clears m_Reader, which makes the destructor's
 * later call do nothing.
 */
#include "Runtime/Files/Archive/ArchiveFileAccessor.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/FileSystemTypes.h"

ArchiveFileAccessor::ArchiveFileAccessor(ArchiveStorageReader* reader, const ArchiveNode* node)
    : m_Reader(reader), m_Node(node), m_Position(0)
{
    m_Reader->Retain();
    (void)m_Reader->OpenFile();
}

ArchiveFileAccessor::~ArchiveFileAccessor()
{
    Close();
}

bool ArchiveFileAccessor::Close()
{
    if (m_Reader)
    {
        m_Reader->CloseFile();
        m_Reader->Release();
        m_Reader = nullptr;
    }
    return true;
}

bool ArchiveFileAccessor::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    if (bytesRead)
        *bytesRead = 0;
    if (m_Reader == nullptr || position > m_Node->size)
        return false;
    uint64_t count = 0;
    const uint64_t left = m_Node->size - position;
    // With a node of 100 bytes, 50 bytes asked at position 90 become a read of 10. A size of zero
    // succeeds without reaching the reader.
    bool ok = size > left ? m_Reader->ReadAt(m_Node->offset + position, left, buffer, &count)
                          : (size == 0 || m_Reader->ReadAt(m_Node->offset + position, size, buffer, &count));
    // A read at the node's end asks for nothing: the content may end there too.
    if (left == 0)
        ok = true;
    m_Position = ok ? position + count : position;
    if (bytesRead)
        *bytesRead = count;
    return ok;
}

bool ArchiveFileAccessor::Seek(int64_t offset, int32_t origin)
{
    const uint64_t size = m_Node->size;
    uint64_t base = origin == kFileSeekCurrent ? m_Position : origin == kFileSeekEnd ? size : 0;
    if (origin != kFileSeekBegin && origin != kFileSeekCurrent && origin != kFileSeekEnd)
        return false;
    // Before the start wraps to a huge value and fails with the rest.
    uint64_t target = base + uint64_t(offset);
    // Negating offset + 1 and adding the one back unsigned avoids overflow for the lowest int64_t.
    if ((offset < 0 && uint64_t(-(offset + 1)) + 1 > base) || target >= size)
        return false;
    m_Position = target;
    return true;
}

uint64_t ArchiveFileAccessor::GetSize()
{
    return m_Node->size;
}

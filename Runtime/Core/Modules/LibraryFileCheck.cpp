#include "Runtime/Core/Modules/LibraryFileCheck.h"
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>

namespace
{
const char* const kTruncated = "the file is shorter than its headers say (truncated)";

// Closes the descriptor on every way out of the check.
struct FileDescriptor
{
    int value;
    ~FileDescriptor()
    {
        if (value >= 0)
            close(value);
    }
};

bool ReadFromDescriptor(void* context, void* out, uint64_t size, uint64_t offset)
{
    int fd = *static_cast<int*>(context);
    ssize_t got = pread(fd, out, size, static_cast<off_t>(offset));
    return got >= 0 && static_cast<uint64_t>(got) == size;
}

// True when [offset, offset + size) lies within a file of fileSize bytes, without overflow.
bool RangeWithin(uint64_t offset, uint64_t size, uint64_t fileSize)
{
    return offset <= fileSize && size <= fileSize - offset;
}

bool IsElf64LittleEndian(const unsigned char* ident)
{
    return memcmp(ident, ELFMAG, SELFMAG) == 0 && ident[EI_CLASS] == ELFCLASS64 && ident[EI_DATA] == ELFDATA2LSB;
}

// Every loadable segment's file bytes lie within the file.
const char* FindSegmentDefect(LibraryBytesReader read, void* context, const Elf64_Ehdr& header, uint64_t fileSize)
{
    // The loader refuses other entry sizes itself, before mapping.
    if (header.e_phentsize != sizeof(Elf64_Phdr))
        return nullptr;
    if (!RangeWithin(header.e_phoff, uint64_t(header.e_phnum) * sizeof(Elf64_Phdr), fileSize))
        return kTruncated;
    for (uint64_t i = 0; i < header.e_phnum; ++i)
    {
        Elf64_Phdr segment;
        if (!read(context, &segment, sizeof(segment), header.e_phoff + i * sizeof(Elf64_Phdr)))
            return kTruncated;
        if (segment.p_type == PT_LOAD && !RangeWithin(segment.p_offset, segment.p_filesz, fileSize))
            return kTruncated;
    }
    return nullptr;
}
} // namespace

const char* FindLibraryFileDefect(const char* path)
{
    if (path == nullptr || strchr(path, '/') == nullptr)
        return nullptr;
    // Non-blocking, so that a named pipe in place of a library cannot stop the player here.
    FileDescriptor fd { open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC) };
    if (fd.value < 0)
        return nullptr;
    return FindLibraryDescriptorDefect(fd.value);
}

const char* FindLibraryDescriptorDefect(int fd)
{
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0)
        return nullptr;
    // The loader would block on a pipe or a device waiting for bytes that never come.
    if (!S_ISREG(info.st_mode))
        return "the path is not a regular file";
    return FindLibraryImageDefect(ReadFromDescriptor, &fd, static_cast<uint64_t>(info.st_size));
}

const char* FindLibraryImageDefect(LibraryBytesReader read, void* context, uint64_t fileSize)
{
    unsigned char ident[EI_NIDENT] = {};
    if (fileSize < sizeof(ident) || !read(context, ident, sizeof(ident), 0) || !IsElf64LittleEndian(ident))
        return nullptr;
    Elf64_Ehdr header;
    if (fileSize < sizeof(header) || !read(context, &header, sizeof(header), 0))
        return kTruncated;
    return FindSegmentDefect(read, context, header, fileSize);
}

void* OpenCheckedLibraryFile(const char* path, int flags, core::string* error)
{
    if (const char* defect = FindLibraryFileDefect(path))
    {
        if (error != nullptr)
            *error = defect;
        return nullptr;
    }
    void* handle = dlopen(path, flags);
    if (handle == nullptr && error != nullptr)
    {
        const char* loaderError = dlerror();
        *error = loaderError != nullptr ? loaderError : "unknown";
    }
    return handle;
}

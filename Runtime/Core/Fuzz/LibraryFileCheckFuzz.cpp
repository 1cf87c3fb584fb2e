// libFuzzer target: the check of a library file's headers against its size, over the input as the
// whole file. It may read only within the file, and whatever it accepts as a 64-bit ELF object has
// every loadable segment inside the file.
#include <elf.h>
#include "Runtime/Core/Modules/LibraryFileCheck.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"

namespace
{
struct Bytes
{
    const uint8_t* data;
    size_t size;
};

bool ReadBytes(void* context, void* out, uint64_t size, uint64_t offset)
{
    const Bytes& bytes = *static_cast<const Bytes*>(context);
    if (offset > bytes.size || size > bytes.size - offset)
        return false;
    memcpy(out, bytes.data + offset, size);
    return true;
}

// A small ELF header followed by its program headers: one loadable segment of `loadedBytes`
// bytes from the start of the file.
std::string ElfWithOneSegment(uint64_t loadedBytes, uint64_t programHeaderOffset = sizeof(Elf64_Ehdr))
{
    Elf64_Ehdr header = {};
    memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = ELFCLASS64;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_DYN;
    header.e_machine = EM_X86_64;
    header.e_phoff = programHeaderOffset;
    header.e_ehsize = sizeof(Elf64_Ehdr);
    header.e_phentsize = sizeof(Elf64_Phdr);
    header.e_phnum = 1;
    Elf64_Phdr segment = {};
    segment.p_type = PT_LOAD;
    segment.p_filesz = loadedBytes;
    segment.p_memsz = loadedBytes;
    std::string bytes(reinterpret_cast<const char*>(&header), sizeof(header));
    bytes.append(reinterpret_cast<const char*>(&segment), sizeof(segment));
    return bytes;
}

void WriteSeeds(const char* folder)
{
    using fuzzsupport::WriteSeed;
    std::string whole = ElfWithOneSegment(sizeof(Elf64_Ehdr) + sizeof(Elf64_Phdr));
    WriteSeed(folder, "elf-complete", whole);
    WriteSeed(folder, "elf-segment-past-end", ElfWithOneSegment(4096));
    WriteSeed(folder, "elf-header-cut", whole.substr(0, 40));
    WriteSeed(folder, "elf-program-headers-cut", whole.substr(0, sizeof(Elf64_Ehdr) + 8));
    WriteSeed(folder, "elf-program-headers-wrap", ElfWithOneSegment(8, ~uint64_t(0) - 8));
    WriteSeed(folder, "not-elf", "INPUT(libc.so.6)\n");
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bytes bytes { data, size };
    const char* defect = FindLibraryImageDefect(ReadBytes, &bytes, size);
    if (defect != nullptr || size < sizeof(Elf64_Ehdr) || memcmp(data, ELFMAG, SELFMAG) != 0 || data[EI_CLASS] != ELFCLASS64 ||
        data[EI_DATA] != ELFDATA2LSB)
        return 0;
    Elf64_Ehdr header;
    memcpy(&header, data, sizeof(header));
    if (header.e_phentsize != sizeof(Elf64_Phdr))
        return 0;
    for (uint64_t i = 0; i < header.e_phnum; ++i)
    {
        Elf64_Phdr segment;
        uint64_t at = header.e_phoff + i * sizeof(Elf64_Phdr);
        FUZZ_CHECK(ReadBytes(&bytes, &segment, sizeof(segment), at));
        FUZZ_CHECK(segment.p_type != PT_LOAD || (segment.p_offset <= size && segment.p_filesz <= size - segment.p_offset));
    }
    return 0;
}

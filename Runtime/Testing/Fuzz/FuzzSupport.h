#pragma once
// Shared pieces of the libFuzzer harnesses (the *Fuzz.cpp files in each area's Fuzz folder).
//
// Seeds: every harness writes its own small seed corpus. Run with TOVAN_FUZZ_WRITE_SEEDS set to
// a folder, its LLVMFuzzerInitialize writes the seeds there and exits:
//   extern "C" int LLVMFuzzerInitialize(int*, char***) { fuzzsupport::WriteSeedsIfAsked(WriteSeeds); return 0; }
// Inputs that once broke a reader are kept among these seeds, byte for byte.
//
// Checks: a harness states what must hold for any input with FUZZ_CHECK; a failure prints the
// condition and aborts, which libFuzzer reports as a crash with the input saved.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#define FUZZ_CHECK(condition) \
    do { if (!(condition)) { fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); abort(); } } while (0)

namespace fuzzsupport
{
// Writes one seed file; a seed that cannot be written ends the process with an error.
inline void WriteSeed(const char* folder, const std::string& name, const void* bytes, size_t size)
{
    std::string path = std::string(folder) + "/" + name;
    FILE* out = fopen(path.c_str(), "wb");
    if (out == nullptr || (size != 0 && fwrite(bytes, 1, size, out) != size))
    {
        fprintf(stderr, "cannot write the seed %s\n", path.c_str());
        exit(1);
    }
    fclose(out);
}

inline void WriteSeed(const char* folder, const std::string& name, const std::string& bytes)
{
    WriteSeed(folder, name, bytes.data(), bytes.size());
}

// With TOVAN_FUZZ_WRITE_SEEDS naming a folder: write(folder), then exit.
template<class WriteFunction>
void WriteSeedsIfAsked(WriteFunction write)
{
    if (const char* folder = getenv("TOVAN_FUZZ_WRITE_SEEDS"))
    {
        write(folder);
        exit(0);
    }
}

// Takes an input apart from its front: control bytes first, the rest as the data under test.
class FuzzInput
{
public:
    FuzzInput(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}

    uint8_t Byte()
    {
        if (m_Size == 0)
            return 0;
        --m_Size;
        return *m_Data++;
    }
    uint32_t Word()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= uint32_t(Byte()) << (8 * i);
        return value;
    }
    // Up to n bytes, fewer when the input runs out.
    std::string Bytes(size_t n)
    {
        n = n < m_Size ? n : m_Size;
        std::string taken(reinterpret_cast<const char*>(m_Data), n);
        m_Data += n;
        m_Size -= n;
        return taken;
    }
    std::string Rest() { return Bytes(m_Size); }
    const uint8_t* Data() const { return m_Data; }
    size_t Size() const { return m_Size; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
};
}

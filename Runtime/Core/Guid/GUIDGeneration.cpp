/*
 * Makes random 128-bit identifiers from the first source that fills the whole buffer: getrandom,
 * then the random devices, then a mix of clock, process id and counter. GenerateGUID stamps the
 * version and variant bits on a local buffer before copying it out, and CreateGUID packs the same
 * bytes into four words.
 */
#include "Runtime/Core/Guid/GUID.h"
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
// Reads until the buffer is full; gives up after a run of failed or empty reads.
size_t ReadFully(int fd, uint8_t* bytes, size_t size)
{
    size_t filled = 0;
    int failures = 0;
    while (filled < size && failures < 18)
    {
        ssize_t n = read(fd, bytes + filled, size - filled);
        if (n > 0)
        {
            filled += size_t(n);
            // Progress clears the count, so only 18 failures in a row end the loop; a read
            // interrupted by a signal (EINTR) is retried without counting.
            failures = 0;
        }
        else if (!(n < 0 && errno == EINTR))
            ++failures;
    }
    return filled;
}

bool ReadDevice(const char* path, int flags, uint8_t* bytes, size_t size)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0)
        return false;
    bool full = ReadFully(fd, bytes, size) == size;
    close(fd);
    return full;
}

bool FillFromKernel(uint8_t* bytes, size_t size)
{
    size_t filled = 0;
    while (filled < size)
    {
        ssize_t n = getrandom(bytes + filled, size - filled, 0);
        if (n > 0)
            filled += size_t(n);
        else if (!(n < 0 && errno == EINTR))
            break;
    }
    if (filled == size)
        return true;
    // Each device read starts again at the first byte, overwriting what a partial attempt left.
    // O_NONBLOCK makes /dev/random fail rather than wait for entropy.
    return ReadDevice("/dev/urandom", 0, bytes, size) || ReadDevice("/dev/random", O_NONBLOCK, bytes, size);
}

uint64_t SplitMix64(uint64_t& state)
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Last resort when the kernel gives no random bytes at all: distinct per call and per process,
// though not unpredictable.
void FillFromClock(uint8_t* bytes)
{
    static std::atomic<uint64_t> s_Counter{0};
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t state = uint64_t(now.tv_sec) * 1000000000ull + uint64_t(now.tv_nsec);
    state ^= uint64_t(getpid()) << 32;
    state ^= s_Counter.fetch_add(1, std::memory_order_relaxed) * 0xD1B54A32D192ED03ull;
    uint64_t a = SplitMix64(state), b = SplitMix64(state);
    memcpy(bytes, &a, 8);
    memcpy(bytes + 8, &b, 8);
}
} // namespace

void GenerateGUID(void* bytes16)
{
    uint8_t bytes[16] = {};
    if (!FillFromKernel(bytes, sizeof(bytes)))
    {
        // The exchange lets only the first caller log, even when several threads get here
        // together.
        static std::atomic<bool> s_Reported{false};
        if (!s_Reported.exchange(true))
            ErrorString("No random source is available for new GUIDs; they are made from the clock instead");
        FillFromClock(bytes);
    }
    // Version 4 and the RFC 4122 variant.
    bytes[6] = uint8_t((bytes[6] & 0x0F) | 0x40);
    // For example, 0xFF in byte 6 becomes 0x4F and in byte 8 becomes 0xBF. These fixed bits also
    // mean the result is never all zero, whatever the source gave.
    bytes[8] = uint8_t((bytes[8] & 0x3F) | 0x80);
    memcpy(bytes16, bytes, sizeof(bytes));
}

GUID CreateGUID()
{
    uint8_t bytes[16];
    GenerateGUID(bytes);
    GUID guid;
    // The shifts assemble each word little-endian on any host. Byte 6 lands in bits 16 to 23 of
    // word 1, so the version digit 4 is character 13 of the text, counting from 0.
    for (int word = 0; word < 4; ++word)
        guid.data[word] = uint32_t(bytes[word * 4]) | uint32_t(bytes[word * 4 + 1]) << 8 | uint32_t(bytes[word * 4 + 2]) << 16 | uint32_t(bytes[word * 4 + 3]) << 24;
    return guid;
}

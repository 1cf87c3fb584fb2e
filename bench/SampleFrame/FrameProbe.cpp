// A preloaded probe that times a windowed program frame by frame without changing it: it stands
// in front of SDL_GL_SwapWindow, reads the process's CPU clock (every thread, the software
// renderer's among them) at each present, and after the warm-up and measured frames writes the
// figures and ends the process. The engine's player and the hand-written reference are measured by
// the very same probe, so neither needs an option of its own.
//   TOVAN_FRAME_PROBE_OUT     file the figures are written to (required)
//   TOVAN_FRAME_PROBE_WARMUP  presents before measuring (default 20)
//   TOVAN_FRAME_PROBE_FRAMES  presents measured (default 200)
// Output lines: "startup_wall_ms", "startup_cpu_ms" (process start to the first present's
// return), "first_present_realtime_ns" (the realtime clock at that return, for a launcher that
// read the same clock before its fork), "startup_peak_rss_kib" (the process's peak resident memory
// at that return, the kernel's VmHWM), "startup_threads" (the process's threads there), "frames", "median_cpu_us", "median_wall_us",
// "median_thread_cpu_us" (the CPU time of the presenting thread alone: the main thread when the
// program presents from it).
//   TOVAN_FRAME_PROBE_MEMORY_OUT  optional file that gets, at the first present, the process's
//                                 mappings (/proc/self/smaps) and the C heap's arenas (malloc_info)
#include <SDL2/SDL.h>
#include <dirent.h>
#include <dlfcn.h>
#include <malloc.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace
{
using SwapFunction = void (*)(SDL_Window*);

double Seconds(clockid_t clock)
{
    timespec now = {};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The process's start in CLOCK_BOOTTIME seconds, from /proc (clock-tick resolution).
double ProcessStartSeconds()
{
    FILE* file = fopen("/proc/self/stat", "r");
    if (file == nullptr)
        return -1.0;
    char buffer[4096] = {};
    const size_t length = fread(buffer, 1, sizeof(buffer) - 1, file);
    fclose(file);
    buffer[length] = 0;
    // Fields after the command name's closing parenthesis; the start time is field 22.
    const char* cursor = strrchr(buffer, ')');
    if (cursor == nullptr)
        return -1.0;
    int field = 2;
    unsigned long long start = 0;
    for (const char* p = cursor + 1; *p != 0; ++p)
    {
        if (*p == ' ')
        {
            ++field;
            if (field == 22)
            {
                start = strtoull(p + 1, nullptr, 10);
                break;
            }
        }
    }
    return double(start) / double(sysconf(_SC_CLK_TCK));
}

// The process's peak resident set so far in KiB (VmHWM in /proc/self/status), or -1.
long PeakResidentKiB()
{
    FILE* file = fopen("/proc/self/status", "r");
    if (file == nullptr)
        return -1;
    char line[256];
    long peak = -1;
    while (fgets(line, sizeof(line), file) != nullptr)
        if (strncmp(line, "VmHWM:", 6) == 0)
        {
            peak = strtol(line + 6, nullptr, 10);
            break;
        }
    fclose(file);
    return peak;
}

// The process's threads now (the entries of /proc/self/task), or -1.
long ThreadCount()
{
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return -1;
    long count = 0;
    while (const dirent* entry = readdir(tasks))
        count += entry->d_name[0] != '.' ? 1 : 0;
    closedir(tasks);
    return count;
}

// Where the memory is at the first present: every mapping with its resident size, then the C
// heap's arenas, for a reader that sorts them by owner.
void WriteMemoryMap(const char* path)
{
    FILE* out = fopen(path, "w");
    if (out == nullptr)
    {
        // The probe stands outside the engine, so stderr is its log.
        fprintf(stderr, "frame probe: cannot write the memory map to '%s': %s\n", path, strerror(errno));
        return;
    }
    if (FILE* maps = fopen("/proc/self/smaps", "r"))
    {
        char buffer[8192];
        size_t length = 0;
        while ((length = fread(buffer, 1, sizeof(buffer), maps)) > 0)
            fwrite(buffer, 1, length, out);
        fclose(maps);
    }
    fputs("malloc_info\n", out);
    malloc_info(0, out);
    fclose(out);
}

long EnvironmentNumber(const char* name, long fallback)
{
    const char* text = getenv(name);
    return text != nullptr && *text != 0 ? strtol(text, nullptr, 10) : fallback;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

struct Probe
{
    long warmup = EnvironmentNumber("TOVAN_FRAME_PROBE_WARMUP", 20);
    long frames = EnvironmentNumber("TOVAN_FRAME_PROBE_FRAMES", 200);
    long presents = 0;
    double lastCpu = 0.0;
    double lastWall = 0.0;
    double lastThreadCpu = 0.0;
    double startupWall = 0.0;
    double startupCpu = 0.0;
    long long firstPresentRealtimeNs = 0;
    long startupPeakResidentKiB = -1;
    long startupThreads = -1;
    std::vector<double> cpu;
    std::vector<double> wall;
    std::vector<double> threadCpu;

    void Finish()
    {
        const char* path = getenv("TOVAN_FRAME_PROBE_OUT");
        FILE* out = path != nullptr ? fopen(path, "w") : stderr;
        if (out == nullptr)
            out = stderr;
        fprintf(out, "startup_wall_ms %.1f\nstartup_cpu_ms %.1f\nfirst_present_realtime_ns %lld\nstartup_peak_rss_kib %ld\nstartup_threads %ld\nframes %zu\nmedian_cpu_us %.1f\nmedian_wall_us %.1f\nmedian_thread_cpu_us %.1f\n",
                startupWall * 1e3, startupCpu * 1e3, firstPresentRealtimeNs, startupPeakResidentKiB, startupThreads, cpu.size(), Median(cpu) * 1e6, Median(wall) * 1e6,
                Median(threadCpu) * 1e6);
        if (out != stderr)
            fclose(out);
        // The measured program is ended here: its own shutdown is not part of the figures.
        _exit(0);
    }

    void AfterPresent()
    {
        const double nowCpu = Seconds(CLOCK_PROCESS_CPUTIME_ID);
        const double nowWall = Seconds(CLOCK_BOOTTIME);
        const double nowThreadCpu = Seconds(CLOCK_THREAD_CPUTIME_ID);
        ++presents;
        if (presents == 1)
        {
            timespec realtime = {};
            clock_gettime(CLOCK_REALTIME, &realtime);
            firstPresentRealtimeNs = static_cast<long long>(realtime.tv_sec) * 1000000000LL + realtime.tv_nsec;
            const double start = ProcessStartSeconds();
            startupWall = start >= 0.0 ? nowWall - start : 0.0;
            startupCpu = nowCpu;
            startupPeakResidentKiB = PeakResidentKiB();
            startupThreads = ThreadCount();
            if (const char* memoryOut = getenv("TOVAN_FRAME_PROBE_MEMORY_OUT"))
                WriteMemoryMap(memoryOut);
        }
        else if (presents > warmup + 1)
        {
            // A frame is the time between two presents.
            cpu.push_back(nowCpu - lastCpu);
            wall.push_back(nowWall - lastWall);
            threadCpu.push_back(nowThreadCpu - lastThreadCpu);
        }
        lastCpu = nowCpu;
        lastWall = nowWall;
        lastThreadCpu = nowThreadCpu;
        if (long(cpu.size()) >= frames)
            Finish();
    }
};

Probe& TheProbe()
{
    static Probe probe;
    return probe;
}
}

extern "C" __attribute__((visibility("default"))) void SDL_GL_SwapWindow(SDL_Window* window)
{
    static SwapFunction next = reinterpret_cast<SwapFunction>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
    if (next != nullptr)
        next(window);
    TheProbe().AfterPresent();
}

// The output without a device: a thread of its own mixes a block each block period and drops it,
// so the DSP clock, channel ends and unit callbacks run as they would with a device.
#include "External/SoundKit/KitInternal.h"

#include <chrono>
#include <condition_variable>
#include <thread>

namespace SoundKit::Internal
{
namespace
{
class NoSoundOutput final : public Output
{
public:
    Result Start(SystemImpl* system) override
    {
        m_System = system;
        m_Running = true;
        m_Thread = std::thread([this] { Run(); });
        return OK;
    }

    void Stop() override
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Running = false;
        }
        m_Wake.notify_all();
        if (m_Thread.joinable())
            m_Thread.join();
    }

private:
    void Run()
    {
        using Clock = std::chrono::steady_clock;
        auto period = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(double(m_System->blockLength) / double(m_System->sampleRate)));
        auto next = Clock::now();
        for (;;)
        {
            {
                std::unique_lock<std::mutex> lock(m_Mutex);
                if (m_Wake.wait_until(lock, next, [this] { return !m_Running; }))
                    return;
            }
            {
                std::lock_guard<std::recursive_mutex> kit(KitLock());
                MixBlock(m_System, nullptr);
            }
            next += period;
            // After a long stall the clock catches up one block at a time, not in a burst.
            if (Clock::now() - next > period * 8)
                next = Clock::now();
        }
    }

    SystemImpl* m_System = nullptr;
    std::thread m_Thread;
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    bool m_Running = false;
};
}

Output* CreateNoSoundOutput()
{
    return New<NoSoundOutput>();
}
}

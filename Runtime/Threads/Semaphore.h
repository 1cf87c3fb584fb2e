#pragma once
// Counting semaphore over a process-private POSIX unnamed semaphore; the engine's threads wait
// on these, never on condition variables. Data written before Signal is visible after the
// matching WaitForSignal. Failures are logged as "Failed to <verb> a semaphore (<reason>)" and
// reported to the caller, which must not carry on as if it had been woken.
#include <semaphore.h>

class Semaphore
{
public:
    Semaphore() { Create(); }
    ~Semaphore() { Destroy(); }
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // (Re)initialises the count to 0.
    bool Create();
    bool Destroy();
    // Waits for one signal; interrupted waits are resumed. False when the wait failed.
    [[nodiscard]] bool WaitForSignal();
    // Waits for count signals, one after another.
    [[nodiscard]] bool WaitForSignal(int count);
    // Waits for one signal for at most the given time on the monotonic clock. True when a signal
    // was taken; false when the time ran out or the wait failed (the failure is logged).
    [[nodiscard]] bool WaitForSignal(double timeoutSeconds);
    // Takes every signal already posted without waiting; returns how many it took.
    int TakeAllSignals();
    // Takes one signal when one is posted, without waiting. True when it took one.
    bool TryTakeSignal();
    // A failed post is logged; most callers have no better answer to it than the log entry.
    bool Signal();
    bool Signal(int count);

private:
    sem_t m_Semaphore;
};

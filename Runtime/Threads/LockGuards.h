#pragma once
// Scope guards for the reader-writer locks: the lock is held from construction to the end of the
// scope. Each lock type names its guards (ReadWriteLock::AutoReadLock, ...).

template<class Lock>
class ReadLockGuard
{
public:
    explicit ReadLockGuard(Lock& lock) : m_Lock(lock) { m_Lock.ReadLock(); }
    ~ReadLockGuard() { m_Lock.ReadUnlock(); }
    ReadLockGuard(const ReadLockGuard&) = delete;
    ReadLockGuard& operator=(const ReadLockGuard&) = delete;

private:
    Lock& m_Lock;
};

template<class Lock>
class WriteLockGuard
{
public:
    explicit WriteLockGuard(Lock& lock) : m_Lock(lock) { m_Lock.WriteLock(); }
    ~WriteLockGuard() { m_Lock.WriteUnlock(); }
    WriteLockGuard(const WriteLockGuard&) = delete;
    WriteLockGuard& operator=(const WriteLockGuard&) = delete;

private:
    Lock& m_Lock;
};

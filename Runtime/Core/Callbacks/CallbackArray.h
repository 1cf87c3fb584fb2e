#pragma once
// A fixed-capacity list of callbacks: the engine's one event mechanism. Each entry is a function
// and, optionally, user data that is passed before the event's arguments. Registration never
// allocates; a full array refuses the registration with an error.
#include <cstdint>

const uint32_t kMaxCallback = 65;

void ReportCallbackRegistrationFailed();

// The same list with room for Capacity entries, for the few lists every library adds to.
template<uint32_t Capacity, class... Args>
class CallbackArrayOf
{
public:
    typedef void (*Function)(Args...);
    typedef void (*FunctionWithUserData)(const void* userData, Args...);

    struct Entry
    {
        void* function;
        const void* userData;
        bool passUserData;
    };

    bool Register(Function function) { return Add(reinterpret_cast<void*>(function), nullptr, false); }
    bool Register(FunctionWithUserData function, const void* userData) { return Add(reinterpret_cast<void*>(function), userData, true); }

    // Keeps one entry per (function, user data).
    bool RegisterOnce(Function function)
    {
        return Contains(function) || Register(function);
    }
    bool RegisterOnce(FunctionWithUserData function, const void* userData)
    {
        return Contains(function, userData) || Register(function, userData);
    }

    void Unregister(Function function) { Remove(reinterpret_cast<void*>(function), nullptr); }
    void Unregister(FunctionWithUserData function, const void* userData) { Remove(reinterpret_cast<void*>(function), userData); }

    bool Contains(Function function) const { return Find(reinterpret_cast<void*>(function), nullptr) >= 0; }
    bool Contains(FunctionWithUserData function, const void* userData) const { return Find(reinterpret_cast<void*>(function), userData) >= 0; }

    bool HasCallbacks() const { return m_Count != 0; }
    uint32_t GetCount() const { return m_Count; }
    const Entry& GetEntry(uint32_t i) const { return m_Entries[i]; }

    // Calls every entry in order. The count is read again after each call, so callbacks added
    // during the pass run in it too.
    void Invoke(Args... args) const
    {
        for (uint32_t i = 0; i < m_Count; ++i)
        {
            const Entry& e = m_Entries[i];
            if (e.passUserData)
                reinterpret_cast<FunctionWithUserData>(e.function)(e.userData, args...);
            else
                reinterpret_cast<Function>(e.function)(args...);
        }
    }

    void Clear() { m_Count = 0; }

private:
    bool Add(void* function, const void* userData, bool passUserData)
    {
        if (m_Count >= Capacity)
        {
            ReportCallbackRegistrationFailed();
            return false;
        }
        m_Entries[m_Count].function = function;
        m_Entries[m_Count].userData = userData;
        m_Entries[m_Count].passUserData = passUserData;
        ++m_Count;
        return true;
    }
    int Find(void* function, const void* userData) const
    {
        for (uint32_t i = 0; i < m_Count; ++i)
            if (m_Entries[i].function == function && m_Entries[i].userData == userData)
                return int(i);
        return -1;
    }
    void Remove(void* function, const void* userData)
    {
        int i = Find(function, userData);
        if (i < 0)
            return;
        for (uint32_t k = uint32_t(i); k + 1 < m_Count; ++k)
            m_Entries[k] = m_Entries[k + 1];
        --m_Count;
        m_Entries[m_Count] = Entry{nullptr, nullptr, false};
    }

    Entry m_Entries[Capacity] = {};
    uint32_t m_Count = 0;
};

template<class... Args>
using CallbackArray = CallbackArrayOf<kMaxCallback, Args...>;

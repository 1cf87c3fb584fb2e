#pragma once
// A GL that records what it is asked: every entry point of the wrapper's list is a stub that
// appends "name(arg, arg, ...)" to the call log (integers in decimal). Strings, extension lists
// and integer queries answer what the test injected, so GPU families, ES levels and extension
// paths that the software renderer lacks can be exercised. While alive it is the GL loader and
// reports a current context.
//   FakeGL fake;
//   fake.SetVersion(4, 5, "4.5.0 Fake");
//   fake.SetExtensions({"GL_KHR_debug"});
//   ... wrapper calls ...
//   EXPECT_EQ(fake.Calls(), (std::vector<std::string>{FakeGL::Call("glEnable", GL_BLEND)}));
#include <cstdint>
#include <map>
#include <type_traits>
#include <set>
#include <string>
#include <vector>

class FakeGL
{
public:
    FakeGL();
    ~FakeGL();
    FakeGL(const FakeGL&) = delete;
    FakeGL& operator=(const FakeGL&) = delete;

    // GL_MAJOR_VERSION, GL_MINOR_VERSION and the GL_VERSION string.
    void SetVersion(int major, int minor, const char* versionString);
    // GL_VENDOR, GL_RENDERER, GL_VERSION or GL_EXTENSIONS (which otherwise joins the list below).
    void SetString(uint32_t name, const char* value);
    // The list glGetStringi and GL_NUM_EXTENSIONS answer, and GL_EXTENSIONS joins.
    void SetExtensions(const std::vector<std::string>& names);
    // glGetIntegerv's answer for pname; unknown names answer 0.
    void SetInteger(uint32_t pname, int value);
    // For queries that answer several integers: all of them are written.
    void SetIntegers(uint32_t pname, const std::vector<int>& values) { m_IntegerArrays[pname] = values; }
    // The loader answers null for this name.
    void SetMissing(const char* name);
    void SetContext(void* context) { m_Context = context; }
    // Queues an error that glGetError answers (first queued, first answered; 0 when empty).
    void PushError(uint32_t code) { m_Errors.push_back(code); }
    uint32_t PopError();

    const std::vector<std::string>& Calls() const { return m_Calls; }
    void ClearCalls() { m_Calls.clear(); }
    size_t CountOf(const std::string& call) const;

    // The log line of a call, for building expectations.
    template<class... Args>
    static std::string Call(const char* name, Args... args)
    {
        std::string line = std::string(name) + "(";
        const std::string parts[] = {Format(args)..., std::string()};
        for (size_t i = 0; i + 1 < sizeof(parts) / sizeof(parts[0]); ++i)
            line += (i == 0 ? "" : ", ") + parts[i];
        return line + ")";
    }

    static std::string Format(const void* pointer) { return pointer != nullptr ? "ptr" : "null"; }
    static std::string Format(float value);
    static std::string Format(double value);
    template<class T>
    static std::string Format(T value)
    {
        if constexpr (std::is_pointer_v<T>)
            return Format(reinterpret_cast<const void*>(value));
        else
            return std::to_string(static_cast<long long>(value));
    }

    // The fake that is alive, null when none.
    static FakeGL* Current();
    void Record(std::string line) { m_Calls.push_back(std::move(line)); }
    void* GetProcAddress(const char* name) const;
    void* Context() const { return m_Context; }
    const char* GetStringAnswer(uint32_t name);
    const char* GetExtensionAnswer(uint32_t index) const;
    int GetIntegerAnswer(uint32_t pname) const;
    // Writes the answer of pname into data: one integer, or all of a multi-valued answer.
    void WriteIntegerAnswer(uint32_t pname, int* data) const;
    uint32_t NextObjectName() { return ++m_LastName; }

private:
    std::vector<std::string> m_Calls;
    std::map<uint32_t, std::string> m_Strings;
    std::vector<std::string> m_Extensions;
    std::string m_JoinedExtensions;
    std::map<uint32_t, int> m_Integers;
    std::map<uint32_t, std::vector<int>> m_IntegerArrays;
    std::set<std::string> m_Missing;
    void* m_Context;
    uint32_t m_LastName = 0;
    std::vector<uint32_t> m_Errors;
};

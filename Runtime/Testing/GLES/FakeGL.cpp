/*
 * Poses as a GL implementation so that engine code can run without a driver while a test reads
 * back its calls. Constructing a FakeGL installs a loader whose look-ups lead to plain functions,
 * which log each call as text in the current instance. Most entry points then return a zero value,
 * while a few queries answer from what the test set. The instance must stay alive while those
 * queries are called, and its destructor removes the loader again.
 */
#include "Runtime/Testing/GLES/FakeGL.h"
#include <cstdio>
#include <cstring>
#include <type_traits>
#include "Runtime/GfxDevice/opengles/GLConstants.h"
#include "Runtime/GfxDevice/opengles/GLLoader.h"
#include "Runtime/GfxDevice/opengles/GLTypes.h"

namespace
{
// GL entry points carry no user pointer, so the stubs reach their instance through this global.
// The FakeGL constructed last is the one that receives the calls.
FakeGL* s_FakeGL;

// Return{} gives 0, false or null for entry points with a result; void ones skip that branch at
// compile time.
template<class Return, class... Args>
Return RecordCall(const char* name, Args... args)
{
    if (s_FakeGL != nullptr)
        s_FakeGL->Record(FakeGL::Call(name, args...));
    if constexpr (!std::is_void_v<Return>)
        return Return{};
}

// Adds a comma only when there are arguments: an args of (a, b) becomes ", a, b" after the name,
// and () becomes nothing, so RecordCall<ret>(#name) stays valid.
#define FAKE_GL_PREPEND_COMMA(...) __VA_OPT__(,) __VA_ARGS__
#define GL_ENTRY_POINT(ret, name, params, args) \
    ret Fake_##name params { return RecordCall<ret>(#name FAKE_GL_PREPEND_COMMA args); }
#define GL_EXTENSION_SLOT(ret, name, params, args) GL_ENTRY_POINT(ret, name, params, args)
#include "Runtime/GfxDevice/opengles/GLEntryPoints.inc"
#undef GL_ENTRY_POINT
#undef GL_EXTENSION_SLOT
#undef GL_EXTENSION_FILL

// The queries answer what the test injected.
const GLubyte* Answer_glGetString(GLenum name)
{
    RecordCall<void>("glGetString", name);
    return reinterpret_cast<const GLubyte*>(s_FakeGL->GetStringAnswer(name));
}

const GLubyte* Answer_glGetStringi(GLenum name, GLuint index)
{
    RecordCall<void>("glGetStringi", name, index);
    // Only the extension list can be read by index; an index past its end also gives null.
    return reinterpret_cast<const GLubyte*>(name == GL_EXTENSIONS ? s_FakeGL->GetExtensionAnswer(index) : nullptr);
}

void Answer_glGetIntegerv(GLenum pname, GLint* data)
{
    RecordCall<void>("glGetIntegerv", pname, data);
    s_FakeGL->WriteIntegerAnswer(pname, data);
}

GLenum Answer_glGetError()
{
    RecordCall<void>("glGetError");
    return s_FakeGL->PopError();
}

void Answer_glGenVertexArrays(GLsizei count, GLuint* names)
{
    RecordCall<void>("glGenVertexArrays", count, names);
    for (GLsizei i = 0; i < count; ++i)
        names[i] = s_FakeGL->NextObjectName();
}

GLboolean Answer_glIsVertexArray(GLuint name)
{
    RecordCall<void>("glIsVertexArray", name);
    // Any name but 0 and 0xFFFFFFFF counts as a vertex array, whether or not it was generated
    // here.
    return name != 0 && name != 0xFFFFFFFFu ? GL_TRUE : GL_FALSE;
}

void Answer_glGetShaderPrecisionFormat(GLenum shaderType, GLenum precisionType, GLint* range, GLint* precision)
{
    RecordCall<void>("glGetShaderPrecisionFormat", shaderType, precisionType, range, precision);
    // One injected integer, looked up by precision type alone, fills all three outputs: 23 gives a
    // range of 23, 23 and a precision of 23. The shader type is only logged.
    const int answer = s_FakeGL->GetIntegerAnswer(precisionType);
    range[0] = range[1] = answer;
    *precision = answer;
}

struct NamedEntry
{
    const char* name;
    void* entry;
};

// A variant name leads to its slot's stub, so such a call is logged under the slot's name, not the
// variant's.
const NamedEntry kEntries[] = {
#define GL_ENTRY_POINT(ret, name, params, args) {#name, reinterpret_cast<void*>(&Fake_##name)},
#define GL_EXTENSION_SLOT(ret, name, params, args) GL_ENTRY_POINT(ret, name, params, args)
#define GL_EXTENSION_FILL(step, alternative, slot, variant) {variant, reinterpret_cast<void*>(&Fake_##slot)},
#include "Runtime/GfxDevice/opengles/GLEntryPoints.inc"
#undef GL_ENTRY_POINT
#undef GL_EXTENSION_SLOT
#undef GL_EXTENSION_FILL
};

// These share names with recording stubs in kEntries and win because GetProcAddress searches them
// first.
const NamedEntry kAnswers[] = {
    {"glGetString", reinterpret_cast<void*>(&Answer_glGetString)},
    {"glGetStringi", reinterpret_cast<void*>(&Answer_glGetStringi)},
    {"glGetIntegerv", reinterpret_cast<void*>(&Answer_glGetIntegerv)},
    {"glGenVertexArrays", reinterpret_cast<void*>(&Answer_glGenVertexArrays)},
    {"glGetError", reinterpret_cast<void*>(&Answer_glGetError)},
    {"glIsVertexArray", reinterpret_cast<void*>(&Answer_glIsVertexArray)},
    {"glGetShaderPrecisionFormat", reinterpret_cast<void*>(&Answer_glGetShaderPrecisionFormat)},
};

void* FakeProcAddress(const char* name)
{
    return s_FakeGL != nullptr ? s_FakeGL->GetProcAddress(name) : nullptr;
}

void* FakeCurrentContext()
{
    return s_FakeGL != nullptr ? s_FakeGL->Context() : nullptr;
}
}

// The context is just a non-null pointer, so that FakeCurrentContext reports one as current;
// nothing here dereferences it.
FakeGL::FakeGL()
    : m_Context(reinterpret_cast<void*>(uintptr_t(0x1000)))
{
    s_FakeGL = this;
    SetGLLoader(&FakeProcAddress, &FakeCurrentContext);
}

FakeGL::~FakeGL()
{
    SetGLLoader(nullptr, nullptr);
    s_FakeGL = nullptr;
}

FakeGL* FakeGL::Current()
{
    return s_FakeGL;
}

std::string FakeGL::Format(float value)
{
    return Format(double(value));
}

// %g keeps six significant digits and drops trailing zeros, so expected call texts must say 1 for
// 1.0 and 1.23457e+06 for 1234567.0. Floats pass through here too and follow the same rule.
std::string FakeGL::Format(double value)
{
    char text[32];
    snprintf(text, sizeof(text), "%g", value);
    return text;
}

// Sets the version both as integers and as a string, since callers may read either; the two are
// not checked against each other.
void FakeGL::SetVersion(int major, int minor, const char* versionString)
{
    SetInteger(GL_MAJOR_VERSION, major);
    SetInteger(GL_MINOR_VERSION, minor);
    SetString(GL_VERSION, versionString);
}

void FakeGL::SetString(uint32_t name, const char* value)
{
    m_Strings[name] = value;
}

// Keeps the names in both forms GL offers: a list for indexed queries and one string for
// GL_EXTENSIONS, where "A" and "B" become "A B".
void FakeGL::SetExtensions(const std::vector<std::string>& names)
{
    m_Extensions = names;
    m_JoinedExtensions.clear();
    for (const std::string& name : names)
        m_JoinedExtensions += (m_JoinedExtensions.empty() ? "" : " ") + name;
}

void FakeGL::SetInteger(uint32_t pname, int value)
{
    m_Integers[pname] = value;
}

void FakeGL::SetMissing(const char* name)
{
    m_Missing.insert(name);
}

// Compares whole logged lines, arguments included, so a bare function name matches only a call
// logged without any.
size_t FakeGL::CountOf(const std::string& call) const
{
    size_t count = 0;
    for (const std::string& line : m_Calls)
        count += line == call ? 1 : 0;
    return count;
}

void* FakeGL::GetProcAddress(const char* name) const
{
    // Checked before both tables, so a query with an answer can be missing too. Pointers fetched
    // before SetMissing keep working.
    if (m_Missing.count(name) != 0)
        return nullptr;
    for (const NamedEntry& answer : kAnswers)
    {
        if (strcmp(answer.name, name) == 0)
            return answer.entry;
    }
    for (const NamedEntry& entry : kEntries)
    {
        if (strcmp(entry.name, name) == 0)
            return entry.entry;
    }
    return nullptr;
}

// Hands out queued errors oldest first, one per call, then 0, which is GL_NO_ERROR.
uint32_t FakeGL::PopError()
{
    if (m_Errors.empty())
        return 0;
    const uint32_t code = m_Errors.front();
    m_Errors.erase(m_Errors.begin());
    return code;
}

const char* FakeGL::GetStringAnswer(uint32_t name)
{
    auto found = m_Strings.find(name);
    if (found != m_Strings.end())
        return found->second.c_str();
    // Reached only if the test set no GL_EXTENSIONS string of its own, which would take precedence
    // over the joined list.
    if (name == GL_EXTENSIONS)
        return m_JoinedExtensions.c_str();
    return nullptr;
}

const char* FakeGL::GetExtensionAnswer(uint32_t index) const
{
    return index < m_Extensions.size() ? m_Extensions[index].c_str() : nullptr;
}

int FakeGL::GetIntegerAnswer(uint32_t pname) const
{
    // The count comes from the list itself, so it agrees with the indexed query and ignores a
    // value given to SetInteger.
    if (pname == GL_NUM_EXTENSIONS)
        return int(m_Extensions.size());
    auto found = m_Integers.find(pname);
    return found != m_Integers.end() ? found->second : 0;
}

void FakeGL::WriteIntegerAnswer(uint32_t pname, int* data) const
{
    auto found = m_IntegerArrays.find(pname);
    if (found == m_IntegerArrays.end())
    {
        *data = GetIntegerAnswer(pname);
        return;
    }
    // An injected array wins over a single integer and is written whole, so the caller's buffer
    // must hold all its elements.
    for (size_t i = 0; i < found->second.size(); ++i)
        data[i] = found->second[i];
}

/*
 * Swaps a wrapper's GL entries for shims that count by name and forward to a saved copy of the
 * table, which the destructor puts back. The counts and the saved copy are shared by the whole
 * process, so only one CountingGL may be alive at a time: a second one on the same wrapper would
 * save the shims as the real entries, and they would call themselves.
 */
#include "Runtime/Testing/CountingGL.h"
#include <map>
#include "Runtime/GfxDevice/opengles/GLFunctionsGLES.h"

namespace
{
GLEntryPoints s_RealEntries;
std::map<std::string, uint32_t> s_CallCounts;
uint32_t s_CallTotal;

void CountCall(const char* name)
{
    ++s_CallTotal;
    ++s_CallCounts[name];
}

#define GL_ENTRY_POINT(ret, name, params, args) \
    ret Counting_##name params { CountCall(#name); return s_RealEntries.name args; }
#define GL_EXTENSION_SLOT(ret, name, params, args) GL_ENTRY_POINT(ret, name, params, args)
#include "Runtime/GfxDevice/opengles/GLEntryPoints.inc"
#undef GL_ENTRY_POINT
#undef GL_EXTENSION_SLOT
#undef GL_EXTENSION_FILL
}

CountingGL::CountingGL(GLFunctionsGLES& wrapper) : m_Wrapper(wrapper), m_Real(wrapper.gl)
{
    s_RealEntries = m_Real;
    Reset();
// Null entries stay null, so code that tests for an absent function still finds it absent.
#define GL_ENTRY_POINT(ret, name, params, args) \
    if (m_Wrapper.gl.name != nullptr) m_Wrapper.gl.name = &Counting_##name;
#define GL_EXTENSION_SLOT(ret, name, params, args) GL_ENTRY_POINT(ret, name, params, args)
#include "Runtime/GfxDevice/opengles/GLEntryPoints.inc"
#undef GL_ENTRY_POINT
#undef GL_EXTENSION_SLOT
#undef GL_EXTENSION_FILL
}

CountingGL::~CountingGL()
{
    m_Wrapper.gl = m_Real;
}

uint32_t CountingGL::Total() const { return s_CallTotal; }

uint32_t CountingGL::CountOf(const char* name) const
{
    auto found = s_CallCounts.find(name);
    return found != s_CallCounts.end() ? found->second : 0;
}

void CountingGL::Reset()
{
    s_CallTotal = 0;
    s_CallCounts.clear();
}

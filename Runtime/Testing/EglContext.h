#pragma once
// A surfaceless OpenGL context on Mesa's software renderer (llvmpipe) through EGL, for tests
// that compare engine code with what an independent GL implementation computes. No window and
// no display server are needed.
//   EglContext gl;
//   ASSERT_TRUE(gl.IsCurrent()) << gl.Failure();
//   auto texImage = gl.Proc<PFNGLCOMPRESSEDTEXIMAGE2DPROC>("glCompressedTexImage2D");
#include <string>

class EglContext
{
public:
    // Creates an OpenGL 4.5 core context (falling back to any desktop OpenGL context) and makes
    // it current on the calling thread.
    EglContext();
    ~EglContext();
    EglContext(const EglContext&) = delete;
    EglContext& operator=(const EglContext&) = delete;

    bool IsCurrent() const { return m_Context != nullptr; }
    // Why the context could not be created; empty when it was.
    const std::string& Failure() const { return m_Failure; }

    // A GL entry point, or null when the implementation lacks it.
    void* GetProcAddress(const char* name) const;
    template<class Function>
    Function Proc(const char* name) const
    {
        return reinterpret_cast<Function>(GetProcAddress(name));
    }

private:
    void* m_Display = nullptr;
    void* m_Context = nullptr;
    std::string m_Failure;
};

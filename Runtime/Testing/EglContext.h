#pragma once
// An OpenGL context on Mesa's software renderer (llvmpipe) through EGL's surfaceless platform,
// for tests that compare engine code with what an independent GL implementation computes. No
// window and no display server are needed. The context draws into a square pbuffer, 64 pixels a
// side unless asked otherwise, when the platform offers one (surfaceless otherwise) and renders
// with two threads.
//   EglContext gl;
//   ASSERT_TRUE(gl.IsCurrent()) << gl.Failure();
//   auto texImage = gl.Proc<PFNGLCOMPRESSEDTEXIMAGE2DPROC>("glCompressedTexImage2D");
#include <string>

enum class EglContextApi
{
    DesktopCore45,  // OpenGL 4.5 core, falling back to any desktop OpenGL context
    ES32,           // OpenGL ES 3.2
};

class EglContext
{
public:
    static const int kSurfaceSize = 64;

    // Creates the context and makes it current on the calling thread.
    explicit EglContext(EglContextApi api = EglContextApi::DesktopCore45, int surfaceSize = kSurfaceSize);
    ~EglContext();
    EglContext(const EglContext&) = delete;
    EglContext& operator=(const EglContext&) = delete;

    bool IsCurrent() const { return m_Context != nullptr; }
    bool HasSurface() const { return m_Surface != nullptr; }
    // Why the context could not be created; empty when it was.
    const std::string& Failure() const { return m_Failure; }

    // A GL entry point, or null when the implementation lacks it.
    void* GetProcAddress(const char* name) const;
    template<class Function>
    Function Proc(const char* name) const
    {
        return reinterpret_cast<Function>(GetProcAddress(name));
    }

    // Makes the context current on the calling thread, or releases it from the calling thread,
    // so that another thread may take it.
    bool MakeCurrentOnThisThread();
    void ReleaseFromThisThread();
    void* GetContext() const { return m_Context; }

    // The shapes of a GL loader: EGL's procedure look-up and the thread's current context.
    static void* LoaderProcAddress(const char* name);
    static void* LoaderCurrentContext();

private:
    void* m_Display = nullptr;
    void* m_Context = nullptr;
    void* m_Surface = nullptr;
    std::string m_Failure;
};

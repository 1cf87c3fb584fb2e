/*
 * Builds a windowless GL or GLES context and owns its EGL handles. The constructor is a chain
 * (environment, display, API, config, context, surface, make current), and the first step that
 * fails stores its reason and returns. m_Context is set only at the end, so a non-null value means
 * the whole chain succeeded. m_Display is set early, so the destructor still shuts EGL down after
 * a later failure.
 */
#include "Runtime/Testing/EglContext.h"
#include "Runtime/Testing/GraphicsDriversKeptLoaded.h"
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <cstdlib>
#include <cstring>

namespace
{
EGLContext CreateContextFor(EGLDisplay display, EGLConfig config, EglContextApi api)
{
    if (api == EglContextApi::ES32)
    {
        const EGLint esAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 2, EGL_NONE};
        return eglCreateContext(display, config, EGL_NO_CONTEXT, esAttributes);
    }
    const EGLint coreAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, coreAttributes);
    // If the 4.5 core request is refused, a null attribute list leaves version and profile to
    // EGL's defaults, so the context may be older than 4.5.
    if (context == EGL_NO_CONTEXT)
        context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    return context;
}

// A config that can draw into a pbuffer, or any config of the API when none can.
EGLConfig ChooseConfig(EGLDisplay display, EGLint renderableBit, bool& pbuffer)
{
    const EGLint pbufferAttributes[] = {EGL_RENDERABLE_TYPE, renderableBit, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                        EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                        EGL_DEPTH_SIZE, 24, EGL_STENCIL_SIZE, 8, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // eglChooseConfig also returns true when nothing matches, so the count has to be checked. The
    // result tells the constructor whether to create a pbuffer.
    pbuffer = eglChooseConfig(display, pbufferAttributes, &config, 1, &count) && count > 0;
    if (pbuffer)
        return config;
    const EGLint anyAttributes[] = {EGL_RENDERABLE_TYPE, renderableBit, EGL_NONE};
    if (!eglChooseConfig(display, anyAttributes, &config, 1, &count) || count == 0)
        config = nullptr;
    return config;
}
}

EglContext::EglContext(EglContextApi api, int surfaceSize)
{
    // The software renderer gives the same answers on every machine; two threads keep tests
    // within the two cores they may assume.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    // The final 0 keeps a value already in the environment, so a run can override these defaults.
    // Mesa reads them while loading its driver, hence before eglInitialize.
    setenv("GALLIUM_DRIVER", "llvmpipe", 0);
    setenv("LP_NUM_THREADS", "2", 0);

    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay display = getPlatformDisplay != nullptr ? getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
                                                       : EGL_NO_DISPLAY;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr))
    {
        m_Failure = "no surfaceless EGL display";
        return;
    }
    m_Display = display;
    KeepGraphicsDriversLoaded();
    const bool es = api == EglContextApi::ES32;
    // The bound API is per-thread state and decides which kind of context eglCreateContext makes,
    // so this comes first.
    if (!eglBindAPI(es ? EGL_OPENGL_ES_API : EGL_OPENGL_API))
    {
        m_Failure = es ? "EGL cannot bind OpenGL ES" : "EGL cannot bind desktop OpenGL";
        return;
    }
    bool pbuffer = false;
    EGLConfig config = ChooseConfig(display, es ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_BIT, pbuffer);
    EGLContext context = CreateContextFor(display, config, api);
    if (context == EGL_NO_CONTEXT)
    {
        m_Failure = es ? "EGL could not create an OpenGL ES 3.2 context" : "EGL could not create an OpenGL context";
        return;
    }
    // Without a pbuffer config, or when the pbuffer cannot be created, the context is made current
    // with no surface.
    EGLSurface surface = EGL_NO_SURFACE;
    if (pbuffer)
    {
        const EGLint surfaceAttributes[] = {EGL_WIDTH, surfaceSize, EGL_HEIGHT, surfaceSize, EGL_NONE};
        surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
    }
    if (!eglMakeCurrent(display, surface, surface, context))
    {
        // Neither handle is in a member yet, so the destructor would not destroy them.
        if (surface != EGL_NO_SURFACE)
            eglDestroySurface(display, surface);
        eglDestroyContext(display, context);
        m_Failure = "EGL could not make the context current";
        return;
    }
    m_Surface = surface != EGL_NO_SURFACE ? surface : nullptr;
    m_Context = context;
}

EglContext::~EglContext()
{
    if (m_Display == nullptr)
        return;
    // EGL defers destroying a surface or context that is still current, so this thread lets go of
    // them first.
    eglMakeCurrent(m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (m_Surface != nullptr)
        eglDestroySurface(m_Display, m_Surface);
    if (m_Context != nullptr)
        eglDestroyContext(m_Display, m_Context);
    eglTerminate(m_Display);
}

// Answers false when construction failed. EGL lets a context be current on one thread at a time,
// so the thread holding it must call ReleaseFromThisThread first.
bool EglContext::MakeCurrentOnThisThread()
{
    if (m_Context == nullptr)
        return false;
    EGLSurface surface = m_Surface != nullptr ? m_Surface : EGL_NO_SURFACE;
    return eglMakeCurrent(m_Display, surface, surface, m_Context) == EGL_TRUE;
}

void EglContext::ReleaseFromThisThread()
{
    if (m_Display != nullptr)
        eglMakeCurrent(m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void* EglContext::GetProcAddress(const char* name) const
{
    return LoaderProcAddress(name);
}

void* EglContext::LoaderProcAddress(const char* name)
{
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

void* EglContext::LoaderCurrentContext()
{
    EGLContext context = eglGetCurrentContext();
    return context != EGL_NO_CONTEXT ? context : nullptr;
}

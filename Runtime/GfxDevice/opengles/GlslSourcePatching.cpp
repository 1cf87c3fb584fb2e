/*
 * Edits GLSL text as plain strings and, for the fragment stage, hands the result to the GL wrapper
 * for compilation. SkipGlslPreamble finds where code begins, and both the precision statement and
 * the Adreno define are inserted there, so leading directives such as "#version" stay ahead of
 * them. Which edits run depends on the capabilities of the running device. The vertex path changes
 * the caller's string in place and can refuse it, while the fragment path works on its own copy,
 * so the same source can be compiled again with a different option.
 */
#include "Runtime/GfxDevice/opengles/GlslSourcePatching.h"
#include <cctype>
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/opengles/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/opengles/GLLevels.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESHooks.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
const char kAdrenoDefine[] = "#define TOVAN_ADRENO_ES3 1\n";

// Past the end of the line at p: stops on "\n", "\r" or the end.
const char* SkipToLineEnd(const char* p)
{
    while (*p != '\0' && *p != '\n' && *p != '\r')
        ++p;
    return p;
}

// Just after the "*/" closing the comment whose "/*" is at p, or the end of the text.
const char* SkipBlockComment(const char* p)
{
    // The search starts two characters in so that the opening star cannot double as the closing
    // one: slash, star, slash is still an open comment.
    const char* close = strstr(p + 2, "*/");
    return close != nullptr ? close + 2 : p + strlen(p);
}

// Past a directive line; a block comment opened inside it ends the directive there.
const char* SkipDirective(const char* p)
{
    const char* end = SkipToLineEnd(p);
    for (const char* q = p; q + 1 < end; ++q)
    {
        if (q[0] == '/' && q[1] == '*')
            return SkipBlockComment(q);
    }
    return end;
}

bool Contains(const core::string& text, const char* what)
{
    return text.find(what) != core::string::npos;
}

// Contains, searched only in texts longer than minimumLength.
bool ContainsWhenLonger(const core::string& text, const char* what, size_t minimumLength)
{
    return text.size() > minimumLength && Contains(text, what);
}

void InsertAtPreamble(core::string& text, const char* insertion)
{
    text.insert(SkipGlslPreamble(text.c_str()), insertion);
}

// The NVIDIA workaround: the "#extension" line that names the external-image extension goes.
void RemoveExternalImageExtensionLine(core::string& source)
{
    static const char kExtensionName[] = "GL_OES_EGL_image_external";
    static const char kDirective[] = "#extension";
    const size_t found = source.find(kExtensionName);
    if (found == core::string::npos)
        return;
    const size_t directiveLength = sizeof(kDirective) - 1;
    if (source.size() < directiveLength)
        return;
    const size_t from = found < source.size() - directiveLength ? found : source.size() - directiveLength;
    // Searching backwards from the extension name finds the nearest directive before it, which is
    // the line that mentions it.
    const size_t directive = source.rfind(kDirective, from);
    if (directive == core::string::npos)
        return;
    const size_t lineEnd = source.find('\n', directive);
    // The newline stays, so the lines below keep their numbers in driver messages. A directive on
    // the last line is erased to the end of the text.
    source.erase(directive, lineEnd == core::string::npos ? core::string::npos : lineEnd - directive);
}

// textureCubeLodEXT reads textureCubeLod plus three spaces, textureCubeGradEXT reads
// textureCubeGradARB; the text keeps its length.
void RewriteTextureCubeLod(core::string& text)
{
    static const char kCall[] = "textureCube";
    const size_t callLength = sizeof(kCall) - 1;
    size_t hit = text.find(kCall);
    while (hit != core::string::npos)
    {
        // Edits happen in place, so hit stays valid. "textureCubeLodEXT(s" becomes "textureCubeLod
        // (s", and GLSL allows spaces before the parenthesis.
        char* after = &text[hit + callLength];
        if (strncmp(after, "LodEXT", 6) == 0)
            memcpy(after + 3, "   ", 3);
        else if (strncmp(after, "GradEXT", 7) == 0)
            memcpy(after + 4, "ARB", 3);
        // A further match needs eleven characters beyond the eleven just passed, so with fewer
        // than 22 left the search can stop.
        if (text.size() - hit < 2 * callLength)
            break;
        hit = text.find(kCall, hit + callLength);
    }
}
}

// Each pass drops whitespace and then at most one comment or directive. In "#version 100\nvoid
// main(){}" the directive ends at 12, the next pass skips the newline, and the result is 13. Text
// without any code gives its full length.
size_t SkipGlslPreamble(const char* text)
{
    const char* p = text;
    while (*p != '\0')
    {
        // isspace is undefined for negative values, which a plain char can hold for non-ASCII
        // bytes, hence the cast.
        while (*p != '\0' && isspace(static_cast<unsigned char>(*p)))
            ++p;
        if (p[0] == '/' && p[1] == '/')
            p = SkipToLineEnd(p);
        else if (p[0] == '#')
            p = SkipDirective(p);
        else if (p[0] == '/' && p[1] == '*')
            p = SkipBlockComment(p);
        else
            break;
    }
    return size_t(p - text);
}

void AddAdrenoES3Define(const core::string& source, core::string& output)
{
    const size_t at = SkipGlslPreamble(source.c_str());
    // output is emptied before source is copied, so the two must be different strings.
    output.clear();
    output.reserve(source.size() + sizeof(kAdrenoDefine) - 1);
    output.append(source.c_str(), at);
    output.append(kAdrenoDefine, sizeof(kAdrenoDefine) - 1);
    output.append(source.c_str() + at, source.size() - at);
}

void AddGLESVersionLine(core::string& source, int32_t level)
{
    // GLSL wants the version directive ahead of all other code and directives, so it goes to
    // offset 0. Later preamble insertions then land below it.
    if (IsGLESLevel(level) && !Contains(source, "#version"))
        source.insert(0, "#version 100\n");
}

bool PatchVertexSourceGLES(core::string& source)
{
    const GraphicsCapsGL& caps = GetGraphicsCapsForGLES(nullptr).gl;
    const bool noVertexTextures = caps.hasVertexTextureUnits == 0;
    // The refusal comes before the edits, so a refused source is left unchanged.
    if (noVertexTextures && (ContainsWhenLonger(source, "texture2D", 8) || ContainsWhenLonger(source, "tex2D", 4)))
    {
        ErrorString("GLES20: vprog textures are used, but not supported.\n");
        return false;
    }
    if (caps.adrenoRules)
    {
        core::string patched(kMemTempAlloc);
        AddAdrenoES3Define(source, patched);
        source = patched;
    }
    if (noVertexTextures && caps.isNvidia && source.size() > 24)
        RemoveExternalImageExtensionLine(source);
    return true;
}

uint32_t CompileFragmentShaderGLES(const core::string& source, bool rewriteTextureLod)
{
    const GraphicsCapsGL& caps = GetGraphicsCapsForGLES(nullptr).gl;
    core::string text(source, kMemTempAlloc);
    // ES fragment shaders have no default float precision. A source that already states highp or
    // mediump keeps its own choice.
    if (IsGLESLevel(caps.level) && !Contains(text, "precision highp float") && !Contains(text, "precision mediump float"))
        InsertAtPreamble(text, caps.fragmentHighPrecision ? "precision highp float;\n" : "precision mediump float;\n");
    if (caps.adrenoRules)
    {
        // Although inserted second, the define ends up above the precision statement, because that
        // statement is code and ends the preamble.
        core::string patched(kMemTempAlloc);
        AddAdrenoES3Define(text, patched);
        text = patched;
    }
    // The workaround is keyed to the GPU family that has the buggy extension.
    if (rewriteTextureLod && caps.isPowerVR
        && (ContainsWhenLonger(text, "textureCubeLodEXT", 16) || ContainsWhenLonger(text, "textureCubeGradEXT", 17)))
    {
        PrintConsole("textureCubeLodEXT or textureCubeGradEXT usage detected.\n");
        PrintConsole("GL_EXT_shader_texture_lod extension is buggy on PowerVR drivers.\n");
        PrintConsole("replacing textureCubeLodEXT->textureCubeLod and textureCubeGradEXT->textureCubeGradARB as a workaround.\n");
        RewriteTextureCubeLod(text);
    }
    return CurrentGLFunctionsGLES->CreateShader(kShaderStageKindFragment, text.c_str());
}

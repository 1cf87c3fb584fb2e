// Resolving the entry points: the core names first, then the extension variants into the slots
// the context left empty.
#include "Runtime/GfxDevice/opengles/GLFunctionsGLES.h"
#include <cstddef>
#include "Runtime/GfxDevice/opengles/GLLevels.h"
#include "Runtime/GfxDevice/opengles/GLLoader.h"

namespace
{
// One candidate name for one slot: the step sets when it is tried, the alternative is a bit
// matched against the mask from StepAlternatives, and the offset locates the pointer inside
// GLEntryPoints.
struct ExtensionFillRow
{
    int32_t step;
    uint32_t alternative;
    size_t slotOffset;
    const char* variant;
};

// Alternatives are numbered from 1 in the list and become single bits here: 1 gives 1, 2 gives 2
// and 3 gives 4. The macro names are cleared afterwards because LoadEntryPoints expands the same
// list differently.
const ExtensionFillRow kExtensionFillRows[] = {
#define GL_EXTENSION_FILL(step, alternative, slot, variant) {step, 1u << ((alternative) - 1), offsetof(GLEntryPoints, slot), variant},
#include "Runtime/GfxDevice/opengles/GLEntryPoints.inc"
#undef GL_EXTENSION_FILL
#undef GL_EXTENSION_SLOT
#undef GL_ENTRY_POINT
};

const int32_t kAlwaysReplaceStep = 2;
// The loading loop stops here, so rows with a higher step would be ignored. A step added without
// its own case in StepAlternatives applies its first alternative unconditionally.
const int32_t kLastFillStep = 26;
const uint32_t kNoAlternative = 0;
const uint32_t kFirstAlternative = 1u << 0;
const uint32_t kSecondAlternative = 1u << 1;

// Picks one of two equivalent extensions; when both are present, the first wins and the second's
// names are not tried.
uint32_t FirstOf(GLFunctionsGLES& wrapper, const char* first, const char* second)
{
    if (wrapper.HasExtension(first))
        return kFirstAlternative;
    return wrapper.HasExtension(second) ? kSecondAlternative : kNoAlternative;
}

uint32_t IfExtension(GLFunctionsGLES& wrapper, const char* name)
{
    return wrapper.HasExtension(name) ? kFirstAlternative : kNoAlternative;
}

// Which alternatives of a step apply at this level with these extensions.
uint32_t StepAlternatives(GLFunctionsGLES& wrapper, int32_t step, int32_t level)
{
    switch (step)
    {
        case 1: return IfExtension(wrapper, "GL_ARB_draw_buffers_blend");
        case 4: return IsGLESLevel(level) ? kFirstAlternative : kNoAlternative;
        case 5: return IsDesktopGLLevel(level) ? kFirstAlternative : kNoAlternative;
        case 7: return IsLevelBetween(level, kGLLevelES31, kGLLevelES31AEP) ? kFirstAlternative : kNoAlternative;
        case 8: return IsLevelBetween(level, kGLLevelCore43, kGLLevelCore45) ? kFirstAlternative : kNoAlternative;
        case 9:
            if (IsLevelBetween(level, kGLLevelCore43, kGLLevelCore45))
                return kNoAlternative;  // step 8 filled the view entry
            if (wrapper.HasExtension("GL_ARB_texture_view"))
                return kFirstAlternative;
            // Alternative 1 of this step is the ARB name, so the result moves up by one bit: OES
            // becomes 2, EXT becomes 4, and none stays 0.
            return FirstOf(wrapper, "GL_OES_texture_view", "GL_EXT_texture_view") << 1;
        case 10: return IfExtension(wrapper, "GL_OES_texture_3D");
        case 11: return IfExtension(wrapper, "GL_OES_vertex_array_object");
        case 12: return FirstOf(wrapper, "GL_EXT_draw_buffers", "GL_NV_draw_buffers");
        case 13: return IfExtension(wrapper, "GL_NV_read_buffer");
        case 14: return IfExtension(wrapper, "GL_NV_framebuffer_blit");
        case 15: return IfExtension(wrapper, "GL_EXT_discard_framebuffer");
        case 16: return IfExtension(wrapper, "GL_EXT_map_buffer_range");
        case 17: return IfExtension(wrapper, "GL_OES_map_buffer");
        case 18: return IfExtension(wrapper, "GL_OES_get_program_binary");
        case 19: return FirstOf(wrapper, "GL_OES_copy_image", "GL_EXT_copy_image");
        case 20: return FirstOf(wrapper, "GL_OES_tessellation_shader", "GL_EXT_tessellation_shader");
        case 21: return FirstOf(wrapper, "GL_OES_draw_elements_base_vertex", "GL_EXT_draw_elements_base_vertex");
        case 22: return FirstOf(wrapper, "GL_ARB_sparse_texture", "GL_EXT_sparse_texture");
        case 23: return IfExtension(wrapper, "GL_EXT_texture_storage");
        case 24: return FirstOf(wrapper, "GL_KHR_blend_equation_advanced", "GL_NV_blend_equation_advanced");
        case 25:
            if (!IsGLES3Level(level) || !wrapper.HasExtension("GL_OVR_multiview"))
                return kNoAlternative;
            // The two alternatives can apply together here: with both extensions the mask is 3,
            // and the rows of both are tried.
            return kFirstAlternative | (wrapper.HasExtension("GL_OVR_multiview_multisampled_render_to_texture") ? kSecondAlternative : kNoAlternative);
        case 26: return IfExtension(wrapper, "GL_ARB_direct_state_access");
        default: return kFirstAlternative;  // steps 2, 3 and 6 always apply
    }
}

// Returns a reference into the table, so an assignment by the caller stores the entry point. It
// treats a function pointer as a void*, which needs both to have the same size and representation.
void*& SlotAt(GLEntryPoints& table, size_t offset)
{
    return *reinterpret_cast<void**>(reinterpret_cast<char*>(&table) + offset);
}
}

void GLFunctionsGLES::LoadEntryPoints(int32_t level)
{
// Writes each core slot, with null where the name does not resolve, so the steps below can see
// what is still empty. Extension-only slots are not written here and must already be null for the
// ordinary steps to fill them.
#define GL_ENTRY_POINT(ret, name, params, args) gl.name = reinterpret_cast<ret (*) params>(GetGLProcAddress(#name));
#include "Runtime/GfxDevice/opengles/GLEntryPoints.inc"
#undef GL_ENTRY_POINT
#undef GL_EXTENSION_SLOT
#undef GL_EXTENSION_FILL

    // The steps run in ascending order, and a filled slot is normally kept, so a lower step has
    // priority over a higher one for the same slot.
    for (int32_t step = 1; step <= kLastFillStep; ++step)
    {
        const uint32_t alternatives = StepAlternatives(*this, step, level);
        if (alternatives == kNoAlternative)
            continue;
        for (const ExtensionFillRow& row : kExtensionFillRows)
        {
            if (row.step != step || (row.alternative & alternatives) == 0)
                continue;
            void*& slot = SlotAt(gl, row.slotOffset);
            // In step 2 a slot is replaced even when it is filled, so there the last row that
            // resolves wins instead of the first.
            if (slot != nullptr && step != kAlwaysReplaceStep)
                continue;
            // A name that does not resolve leaves the slot alone, so even the replacing step
            // cannot turn a loaded entry into null.
            if (void* entry = GetGLProcAddress(row.variant))
                slot = entry;
        }
    }
}

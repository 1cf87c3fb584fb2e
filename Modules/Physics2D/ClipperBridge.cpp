// Built with exceptions (see the folder's build file): the clipper throws on coordinates outside
// its range and may throw on allocation; nothing of that leaves this file.
#include "Modules/Physics2D/ClipperBridge.h"

#include <exception>
#include <polyclipping/clipper.hpp>
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
uint64_t s_ClipperCalls = 0;

// Every target path is resized and every point overwritten, so Execute can reuse one list for the
// subject and then for the clip.
void ToClipper(const IntPaths& in, ClipperLib::Paths& out)
{
    out.resize(in.size());
    for (size_t i = 0; i < in.size(); ++i)
    {
        const IntPath& path = in[i];
        ClipperLib::Path& target = out[i];
        target.resize(path.size());
        for (size_t j = 0; j < path.size(); ++j)
            target[j] = ClipperLib::IntPoint(path[j].X, path[j].Y);
    }
}

void FromClipper(const ClipperLib::Paths& in, IntPaths& out)
{
    out.clear_dealloc();
    out.resize_initialized(in.size());
    for (size_t i = 0; i < in.size(); ++i)
    {
        const ClipperLib::Path& path = in[i];
        IntPath& target = out[i];
        // The label is set before the resize below, so that the points are allocated under the
        // label of the outer list.
        target.set_memory_label(out.get_memory_label());
        target.resize_uninitialized(path.size());
        for (size_t j = 0; j < path.size(); ++j)
            target[j] = IntPoint(path[j].X, path[j].Y);
    }
}

ClipperLib::PolyFillType FillOf(ClipperFillRule2D rule) { return rule == kClipperFillEvenOdd ? ClipperLib::pftEvenOdd : ClipperLib::pftNonZero; }

// Runs one operation; any exception becomes a logged error and an empty result.
template<class Operation>
bool Guarded(const char* what, IntPaths& out, Operation operation)
{
    // Raised before the operation runs, so failed operations are counted too.
    ++s_ClipperCalls;
    try
    {
        // The result is gathered in a local list and copied to out after the operation has
        // succeeded. This lets out be the input as well, as it is in ClipperCleanPolygons.
        ClipperLib::Paths solution;
        if (!operation(solution))
        {
            out.clear_dealloc();
            return false;
        }
        FromClipper(solution, out);
        return true;
    }
    catch (const std::exception& e)
    {
        ErrorStringFormat("Polygon %s failed: %s", what, e.what());
    }
    catch (...)
    {
        ErrorStringFormat("Polygon %s failed.", what);
    }
    // Both handlers fall through to here; the paths inside the try block return by themselves.
    out.clear_dealloc();
    return false;
}

bool Execute(ClipperLib::ClipType type, const IntPaths* subject, const IntPaths* clip, ClipperFillRule2D rule, ClipperLib::Paths& solution)
{
    ClipperLib::Clipper clipper(0);
    ClipperLib::Paths paths;
    // A null or empty list adds nothing, so a union with one list alone still merges the overlaps
    // within that list.
    if (subject && !subject->empty())
    {
        ToClipper(*subject, paths);
        // The last argument marks the paths as closed, which a filled area needs.
        clipper.AddPaths(paths, ClipperLib::ptSubject, true);
    }
    if (clip && !clip->empty())
    {
        ToClipper(*clip, paths);
        clipper.AddPaths(paths, ClipperLib::ptClip, true);
    }
    return clipper.Execute(type, solution, FillOf(rule), FillOf(rule));
}
} // namespace

bool ClipperUnion(const IntPaths* subject, const IntPaths* clip, ClipperFillRule2D rule, IntPaths& out)
{
    return Guarded("union", out, [&](ClipperLib::Paths& solution) { return Execute(ClipperLib::ctUnion, subject, clip, rule, solution); });
}

bool ClipperDifference(const IntPaths& subject, const IntPaths& clip, ClipperFillRule2D rule, IntPaths& out)
{
    return Guarded("difference", out, [&](ClipperLib::Paths& solution) { return Execute(ClipperLib::ctDifference, &subject, &clip, rule, solution); });
}

bool ClipperCleanPolygons(IntPaths& paths, double distance)
{
    return Guarded("clean-up", paths, [&](ClipperLib::Paths& solution) {
        // The paths are copied into the solution and cleaned there, and Guarded writes them back.
        // After an exception the caller's paths are therefore empty, not unchanged.
        ToClipper(paths, solution);
        ClipperLib::CleanPolygons(solution, distance);
        return true;
    });
}

uint64_t GetClipperCallCount() { return s_ClipperCalls; }

/*
 * Runs the traversal template with a visitor function chosen at run time.
 */
#include "Runtime/Director/PlayableFrame.h"

void TraversePlayables(PlayableFrameVisit& visit, PlayableVisitFunction function, bool& multithreaded)
{
    TraversePlayablesWith(visit, function, &multithreaded);
}

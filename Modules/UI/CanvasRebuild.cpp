// The rebuild steps of a canvas's frame: laying out its RectTransform for the screen, the
// structural rebuild of its item list and draw order, and the batch and geometry jobs. They are
// the canvas's drawing side; until it draws, a canvas keeps its render data as renderers wrote it.
#include "Modules/UI/Canvas.h"

void Canvas::DriveRectTransform(bool)
{
}

void Canvas::RebuildRenderItems()
{
}

void Canvas::ScheduleBatchBuild(float)
{
}

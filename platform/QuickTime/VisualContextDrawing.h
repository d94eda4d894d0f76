// Inside the platform layer: how a movie draws into a visual context.
#pragma once

#include "MovieDecoder.h"
#include "VisualContext.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace QuickTimeEngine {

// Whether the reference names a context that exists now.
bool IsVisualContext(QTVisualContextRef context);
// Claims the context for the movie, retaining it; false when another movie draws into it.
bool AttachVisualContext(QTVisualContextRef context, const void* movie);
// Gives the movie's claim up and releases the context.
void DetachVisualContext(QTVisualContextRef context, const void* movie);

// Fills width x height pixels of the layout at base.
using DrawFrameProc = std::function<bool(PixelLayout layout, uint8_t* base, size_t rowBytes, int width, int height)>;
// Draws a new frame, at the context's size or else boxWidth x boxHeight, into memory that no
// handed-out buffer holds, and makes it the newest frame. False when nothing was drawn.
bool DrawIntoVisualContext(QTVisualContextRef context, int boxWidth, int boxHeight, const DrawFrameProc& draw);

}  // namespace QuickTimeEngine

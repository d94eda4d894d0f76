// The frame rate a movie's video was made at.
#pragma once

#include <QuickTime/Movies.h>

// False (rate 0) without a movie, without an enabled video track, or when the media cannot tell.
bool MovieGetStaticFrameRate(Movie inMovie, Float64& outStaticFrameRate);

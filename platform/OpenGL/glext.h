// Extension tokens and prototypes: all in <OpenGL/gl.h>.
#pragma once

#include <OpenGL/gl.h>

/*
 * Defines the path class's virtual destructor out of line, nothing else.
 */
#include "LUnixPath.h"

LUnixPath::~LUnixPath() = default;

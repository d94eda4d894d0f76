/*
 * Registers a colour well class that leaves its activation entirely to NSColorWellWithAlpha.
 */
#include "NUColorWellWithTransparency.h"

bool import_NUColorWellWithTransparency() { return import_NSColorWellWithAlpha(); }

NS_DEFINE_CLASS(NUColorWellWithTransparency, c) {}

void NUColorWellWithTransparency::activate(BOOL exclusive) { NSColorWellWithAlpha::activate(exclusive); }

// Our stand-in for the AppKit framework: so far the application's lifecycle notifications.
#pragma once

#include "NSApplication.h"

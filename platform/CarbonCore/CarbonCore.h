// Our stand-in for the Carbon core services the system uses, on POSIX files.
#pragma once

#include "CarbonEvents.h"
#include "Debugging.h"
#include "Files.h"
#include "Folders.h"
#include "Gestalt.h"
#include "MacErrors.h"

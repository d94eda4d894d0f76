// Our stand-in for the Carbon core services the system uses, on POSIX files.
#pragma once

#include "CarbonEvents.h"
#include "Debugging.h"
#include "DriverServices.h"
#include "Files.h"
#include "Folders.h"
#include "Gestalt.h"
#include "MacErrors.h"
#include "Script.h"
#include "TextCommon.h"
#include "TextEncodingConverter.h"
#include "UnicodeConverter.h"

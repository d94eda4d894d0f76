// Umbrella header of the Mach stand-in.
#pragma once

#include <Mach/bootstrap.h>
#include <Mach/mach_time.h>
#include <Mach/mach_types.h>
#include <Mach/message.h>

// Our stand-in for the SystemConfiguration framework: the console user.
#pragma once

#include "SCDynamicStoreCopySpecific.h"

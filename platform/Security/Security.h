// Umbrella header of our Security framework: the code-signing information the system reads.
#pragma once

#include <Security/SecBase.h>
#include <Security/SecCode.h>

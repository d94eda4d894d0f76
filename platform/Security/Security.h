// Umbrella header of our Security framework: the code-signing information the system reads
// and Authorization Services.
#pragma once

#include <Security/Authorization.h>
#include <Security/SecBase.h>
#include <Security/SecCode.h>

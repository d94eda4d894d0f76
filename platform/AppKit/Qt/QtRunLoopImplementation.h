// The run-loop implementation that Qt's event loop drives (inside of the Qt display; no Qt types here).
#pragma once

#include <CoreFoundation/CFRunLoopImplementation.h>

#include <memory>

namespace AppKit {
std::unique_ptr<CF::RunLoopImplementation> MakeQtRunLoopImplementation();
}

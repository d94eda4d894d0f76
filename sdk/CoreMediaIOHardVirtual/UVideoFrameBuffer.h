// The frame-buffer classes: format, view, lockable frame, owned memory, IOSurface frames and the
// copies between them.
#pragma once

#include <CoreMediaIOHardVirtual/UVideoFrameBufferBase.h>
#include <CoreMediaIOHardVirtual/UVideoFrameBufferCFTypeRefBase.h>
#include <CoreMediaIOHardVirtual/UVideoFrameBufferCopy.h>
#include <CoreMediaIOHardVirtual/UVideoFrameBufferData.h>
#include <CoreMediaIOHardVirtual/UVideoFrameBufferFormat.h>
#include <CoreMediaIOHardVirtual/UVideoFrameBufferIOSurface.h>
#include <CoreMediaIOHardVirtual/UVideoFrameBufferMemory.h>

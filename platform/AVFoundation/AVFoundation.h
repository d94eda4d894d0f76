// Umbrella header of our AVFoundation: capture sessions on the QuickTime stand-in's cameras.
#pragma once

#include <AVFoundation/AVCaptureDevice.h>
#include <AVFoundation/AVCaptureInput.h>
#include <AVFoundation/AVCaptureOutput.h>
#include <AVFoundation/AVCaptureSession.h>

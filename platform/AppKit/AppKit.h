// Our stand-in for the AppKit framework: the application with its event queue and modal sessions, windows
// and panels, views, controls and cells, events, graphics contexts, images and bitmaps, colours and fonts,
// nib loading and bindings. Windows reach the screen through a display backend (NSDisplayBackend.h).
#pragma once

#include "NSApplication.h"
#include "NSBitmapImageRep.h"
#include "NSButton.h"
#include "NSCell.h"
#include "NSColor.h"
#include "NSControl.h"
#include "NSDisplayBackend.h"
#include "NSEvent.h"
#include "NSFont.h"
#include "NSGraphics.h"
#include "NSGraphicsContext.h"
#include "NSImage.h"
#include "NSImageRep.h"
#include "NSKeyValueBinding.h"
#include "NSNib.h"
#include "NSPanel.h"
#include "NSResponder.h"
#include "NSScreen.h"
#include "NSSlider.h"
#include "NSStringDrawing.h"
#include "NSText.h"
#include "NSTextField.h"
#include "NSView.h"
#include "NSWindow.h"

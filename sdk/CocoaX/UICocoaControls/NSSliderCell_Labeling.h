// NSSliderCell(Labeling): what the kit's self-drawn sliders share: the knob square for a cell frame, images
// drawn off screen, the translucent lozenge and the centred label text, and turning an image by a multiple
// of 90 degrees.
#pragma once

#include <AppKit/AppKit.h>

bool import_NSSliderCell_Labeling();

namespace NSSliderCell_Labeling {

// Width below height; width above height (a square is neither).
BOOL isVertical(NSSliderCell* cell, NSRect rect);
BOOL isHorizontal(NSSliderCell* cell, NSRect rect);
// The rectangle with its long side horizontal.
NSRect alwaysHorizontalFrame(NSSliderCell* cell, NSRect rect);
// Where the value puts the knob, a square of the frame's short side; a square frame is the knob. A range
// with nothing in it (minimum equal to maximum) puts the knob at the minimum's end.
NSRect calculateKnobRectForCellFrame_flipped(NSSliderCell* cell, NSRect frame, BOOL flipped);
// A new image of the rectangle's size (owned by the caller) erased to transparent, its focus left locked;
// nil when the rectangle is empty.
NSImage* beginNewImageWithLockedFocus(NSSliderCell* cell, NSRect rect);
void drawLozengeBackground_grey_alpha(NSSliderCell* cell, NSRect rect, float grey, float alpha);
void drawLozengeBackground(NSSliderCell* cell, NSRect rect);

// Class operations.
// Bold system font of the size, centred in the rectangle, in the colour.
void drawTextInRect_text_textSize_textColor(NSRect rect, NSString* text, CGFloat size, NSColor* color);
float scaleForRetinaDisplay(NSScreen* screen);
// The image turned by the angle (a multiple of 90) about its centre, autoreleased; the image itself for 0.
NSImage* rotateImage_forScreen_byAngleOf90Degrees(NSImage* image, NSScreen* screen, NSInteger degrees);
NSImage* rotateImageWithOffscreenContext_forScreen_byAngleOf90Degrees(NSImage* image, NSScreen* screen,
                                                                     NSInteger degrees);

// The image's bottom left at the point of the current context, upright whether the context is flipped or not.
void compositeImageToPoint(NSImage* image, NSPoint point, NSCompositingOperation operation);

}  // namespace NSSliderCell_Labeling

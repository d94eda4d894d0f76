/*
 * Feeds packet images to the window inspector's controller and checks what its properties and the
 * panel's bound fields then show. With live updates on, setWindowImage decodes at once; otherwise
 * the latest image waits for a timer that is in place after awakeFromNib and needs a running run
 * loop. refreshCount tells the two modes apart, as it counts decodes and not calls.
 */
#include <IOSurfaceSharing/IOSurfaceSharingNSWindowInfoController.h>

#include <gtest/gtest.h>

namespace {

// A 24 x 40 window image carrying a packet for `surfaceID` with that sequence number.
CGImageRef PacketImage(uint64_t surfaceID, uint32_t sequence) {
  // No checksum is set here although decoding verifies one, so the image call has to fill it in.
  // The caller releases the image.
  tagIOSurfaceMessagePacket packet;
  IOSurfaceMessagePacket_Initialize(&packet);
  packet.surfaceID = surfaceID;
  packet.sequenceNumber = sequence;
  return IOSurfaceMessagePacket_CreateImage(&packet);
}

IOSurfaceSharingNSWindowViewNibbler* LoadedNibbler() {
  // There is no nib file to load, so the steps of loading are done by hand, and awakeFromNib must
  // come last. The class has to be imported before this, and the caller releases the result.
  auto* nibbler = dynamic_cast<IOSurfaceSharingNSWindowViewNibbler*>(IOSurfaceSharingNSWindowViewNibbler::alloc());
  nibbler->initWithFrame(NSMakeRect(0, 0, 320, 330));
  nibbler->awakeFromNib();
  return nibbler;
}

void RunFor(double seconds) {
  // A plain sleep would not do: timers fire only while the run loop runs.
  NSRunLoop::currentRunLoop()->runUntilDate(NSDate::dateWithTimeIntervalSinceNow(seconds));
}

}  // namespace

TEST(IOSurfaceSharingNSWindowInspector, PanelShowsTheDecodedPacket) {
  ASSERT_TRUE(import_IOSurfaceSharingNSWindowViewNibbler());
  NSApplication::sharedApplication();
  // Bindings do not keep their controller: it must outlive the panel's views, which the pool may hold.
  IOSurfaceSharingNSWindowInfoController* controller = nil;
  {
    NS::AutoreleasePool pool;
    IOSurfaceSharingNSWindowViewNibbler* nibbler = LoadedNibbler();
    controller = nibbler->windowInfoController();
    ASSERT_NE(controller, nil);
    // Keeps the controller past the nibbler's release and the draining of the pool; the release
    // after the block balances it.
    controller->retain();
    ASSERT_NE(nibbler->nibblerView(), nil);
    EXPECT_STREQ(controller->imageSizePixels()->UTF8String(), "CGSize(0,0)");
    EXPECT_STREQ(controller->imageRefHexValue()->UTF8String(), "CGImageRef(0x00000000)");
    // The size field is already 44 with no image set.
    EXPECT_EQ(controller->messageSizeof(), 44u);

    // Live: each image is decoded at once, and the panel's fields follow.
    controller->setLiveUpdates(YES);
    CGImageRef image = PacketImage(0x1234, 3);
    controller->setWindowImage(image);
    EXPECT_TRUE(controller->messageChecksumVerify());
    EXPECT_EQ(controller->messageSurfaceID(), 0x1234u);
    EXPECT_EQ(controller->messageSequenceNumber(), 3u);
    EXPECT_STREQ(controller->imageSizePixels()->UTF8String(), "CGSize(24,40)");
    char checksum[16];
    // The checksum covers the first 40 of the packet's 44 bytes, as the last four hold the
    // checksum itself.
    std::snprintf(checksum, sizeof checksum, "%08X", IOSurfaceMessagePacket_Checksum(&controller->packet(), 40));
    EXPECT_STREQ(controller->messageChecksumHexValue()->UTF8String(), checksum);
    // Finds the sequence field by its place among the subviews, so a change in the order in which
    // the panel adds its views has to be followed here.
    auto* sequenceField = dynamic_cast<NSTextField*>(nibbler->nibblerView()->subviews()->objectAtIndex(9));
    ASSERT_NE(sequenceField, nil);
    EXPECT_STREQ(sequenceField->stringValue()->UTF8String(), "3");
    EXPECT_NE(controller->image(), nil);
    CGImageRelease(image);

    // Names change the description, not the packet.
    const uint32_t refreshes = controller->refreshCount();
    controller->setGlobalWindowName(CFSTR("P:7.NSWindow"));
    controller->setGlobalWindowOwnerName(CFSTR("Lumivex"));
    EXPECT_STREQ(controller->windowDescription()->UTF8String(), "P:7.NSWindow (Lumivex)");
    EXPECT_EQ(controller->refreshCount(), refreshes);

    // An image that does not decode: checksum false, packet cleared to its size, image shown all the same.
    CGImageRef blank = CGImageCreateCopy(image = PacketImage(0, 0));
    CGImageRelease(image);
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    // The bitmap has the packet image's own size, 24 x 40, so it is the pixels that are refused
    // and not the dimensions.
    CGContextRef context = CGBitmapContextCreate(nullptr, 24, 40, 8, 0, space, kCGImageAlphaPremultipliedFirst);
    CGContextSetRGBFillColor(context, 1, 0, 0, 1);
    CGContextFillRect(context, CGRectMake(0, 0, 24, 40));
    CGImageRef red = CGBitmapContextCreateImage(context);
    CGContextRelease(context);
    CGColorSpaceRelease(space);
    controller->setWindowImage(red);
    EXPECT_FALSE(controller->messageChecksumVerify());
    // The 0x1234 of the earlier image must be gone, or the panel would show a stale surface beside
    // a failed checksum.
    EXPECT_EQ(controller->messageSurfaceID(), 0u);
    EXPECT_EQ(controller->messageSizeof(), 44u);
    CGImageRelease(red);
    CGImageRelease(blank);
    nibbler->release();
  }
  controller->release();
}

TEST(IOSurfaceSharingNSWindowInspector, LazyModeRefreshesOnceATick) {
  ASSERT_TRUE(import_IOSurfaceSharingNSWindowInfoController());
  NS::AutoreleasePool pool;
  auto* controller = dynamic_cast<IOSurfaceSharingNSWindowInfoController*>(
      IOSurfaceSharingNSWindowInfoController::alloc()->init());
  controller->awakeFromNib();
  NSTimer* timer = controller->lazyUpdateTimer();
  ASSERT_NE(timer, nil);
  // Keeps the timer so that it can still be asked for its state once the controller is gone.
  timer->retain();
  for (uint32_t i = 1; i <= 10; ++i) {
    CGImageRef image = PacketImage(0x40, i);
    controller->setWindowImage(image);
    CGImageRelease(image);
  }
  EXPECT_EQ(controller->refreshCount(), 0u);
  EXPECT_EQ(controller->messageSequenceNumber(), 0u);
  // Ten images collapse into one refresh that decodes the last of them, number 10; the nine before
  // it are never decoded.
  RunFor(1.3);
  EXPECT_EQ(controller->refreshCount(), 1u);
  EXPECT_EQ(controller->messageSequenceNumber(), 10u);

  // The controller owns its timer: it goes, the timer stops.
  controller->release();
  // Holds only if the timer does not itself keep the controller alive, since the release above
  // would then not be the last.
  EXPECT_FALSE(timer->isValid());
  timer->release();
  RunFor(1.2);  // nothing fires into the released controller
}

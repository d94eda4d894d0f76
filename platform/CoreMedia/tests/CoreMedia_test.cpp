/*
 * Exercises time conversion and arithmetic, the bounded queue, block memory held by a sample
 * buffer, and format comparison, all through the public C calls. The tests share no state with
 * each other. Objects made by the create calls are given back with CFRelease, and in the sample
 * buffer test the moment of that release is itself what is checked.
 */
#include <CoreMedia/CoreMedia.h>

#include <gtest/gtest.h>

TEST(CMTime, ConvertScaleRoundsHalfAwayFromZero) {
  struct Case { CMTime in; int32_t scale; int64_t value; };
  // The first case is 0.99999999 frames and rounds up to 1; the negative one mirrors 1.5 to -2,
  // away from zero. 1001/30000 in nanoseconds is 33366666.67, hence 33366667. The last keeps its
  // scale and comes back as it was.
  const Case cases[] = {
      {CMTimeMake(33333333, 1000000000), 30, 1},
      {CMTimeMake(50000000, 1000000000), 30, 2},    // 1.5 frames
      {CMTimeMake(-50000000, 1000000000), 30, -2},
      {CMTimeMake(1001, 30000), 1000000000, 33366667},
      {CMTimeMake(7, 25), 25, 7},
  };
  for (const auto& c : cases) {
    const CMTime out = CMTimeConvertScale(c.in, c.scale, kCMTimeRoundingMethod_RoundHalfAwayFromZero);
    EXPECT_EQ(out.value, c.value) << c.in.value << "/" << c.in.timescale;
    EXPECT_EQ(out.timescale, c.scale);
  }
  EXPECT_FALSE(CMTIME_IS_VALID(CMTimeConvertScale(kCMTimeInvalid, 30, kCMTimeRoundingMethod_Default)));
}

TEST(CMTime, AddMixedScalesIsExact) {
  const CMTime sum = CMTimeAdd(CMTimeMake(1, 30), CMTimeMake(1001, 30000));
  // 1/30 is 1000/30000, so the sum is 2001/30000. CMTimeCompare judges the value, whatever
  // timescale the sum ends up with.
  EXPECT_EQ(CMTimeCompare(sum, CMTimeMake(2001, 30000)), 0);
  EXPECT_TRUE(CMTIME_IS_INDEFINITE(CMTimeAdd(kCMTimeIndefinite, CMTimeMake(1, 30))));
  EXPECT_FALSE(CMTIME_IS_NUMERIC(kCMTimeIndefinite));
  EXPECT_LT(CMTimeCompare(kCMTimeInvalid, kCMTimeZero), 0);
}

TEST(CMSimpleQueue, BoundedFifo) {
  CMSimpleQueueRef queue = nullptr;
  ASSERT_EQ(CMSimpleQueueCreate(nullptr, 2, &queue), noErr);
  // Only the addresses matter: they are distinct, so the order of removal can be checked.
  int a = 0, b = 0, c = 0;
  EXPECT_EQ(CMSimpleQueueEnqueue(queue, &a), noErr);
  EXPECT_EQ(CMSimpleQueueEnqueue(queue, &b), noErr);
  // The refused element must not disturb the two already waiting, which the dequeues below
  // confirm.
  EXPECT_EQ(CMSimpleQueueEnqueue(queue, &c), kCMSimpleQueueError_QueueIsFull);
  EXPECT_FLOAT_EQ(CMSimpleQueueGetFullness(queue), 1.0f);
  EXPECT_EQ(CMSimpleQueueDequeue(queue), &a);
  EXPECT_EQ(CMSimpleQueueDequeue(queue), &b);
  EXPECT_EQ(CMSimpleQueueDequeue(queue), nullptr);
  CFRelease(queue);
}

TEST(CMSampleBuffer, BlockMemoryIsFreedThroughTheSourceWhenTheLastHolderGoes) {
  // Statics, because the free callback is a plain function pointer and its lambda can capture
  // nothing.
  static int freed = 0;
  static void* freedBlock = nullptr;
  // Statics outlive one run of the test, so the count starts over here when the test is repeated.
  freed = 0;
  char memory[16] = "pixels";
  CMBlockBufferCustomBlockSource source{kCMBlockBufferCustomBlockSourceVersion, nullptr,
                                        [](void*, void* block, size_t) { ++freed; freedBlock = block; }, nullptr};
  CMBlockBufferRef block = nullptr;
  ASSERT_EQ(CMBlockBufferCreateWithMemoryBlock(nullptr, memory, sizeof memory, kCFAllocatorNull, &source, 0,
                                               sizeof memory, 0, &block), noErr);
  CMFormatDescriptionRef format = nullptr;
  ASSERT_EQ(CMVideoFormatDescriptionCreate(nullptr, 32, 4, 1, nullptr, &format), noErr);
  const CMSampleTimingInfo timing{CMTimeMake(1, 30), CMTimeMake(1, 30), kCMTimeInvalid};
  const size_t size = sizeof memory;
  CMSampleBufferRef sbuf = nullptr;
  ASSERT_EQ(CMSampleBufferCreate(nullptr, block, true, nullptr, nullptr, format, 1, 1, &timing, 1, &size, &sbuf),
            noErr);
  // Drops the test's own references; the sample buffer must now keep the block alive by itself, so
  // nothing may be freed yet.
  CFRelease(block);
  CFRelease(format);
  EXPECT_EQ(freed, 0);
  CMSetAttachment(sbuf, CFSTR("k"), kCFBooleanTrue, kCMAttachmentMode_ShouldPropagate);
  EXPECT_EQ(CMGetAttachment(sbuf, CFSTR("k"), nullptr), kCFBooleanTrue);
  char* data = nullptr;
  ASSERT_EQ(CMBlockBufferGetDataPointer(CMSampleBufferGetDataBuffer(sbuf), 0, nullptr, nullptr, &data), noErr);
  // The rest of the array is zero-filled, so the text is terminated and can be compared as a C
  // string.
  EXPECT_STREQ(data, "pixels");
  EXPECT_EQ(CMSampleBufferGetDuration(sbuf).timescale, 30);
  // The last holder goes, and the callback must run exactly once with the original address.
  CFRelease(sbuf);
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(freedBlock, memory);
}

TEST(CMFormatDescription, EqualByContent) {
  CMFormatDescriptionRef a = nullptr, b = nullptr, c = nullptr;
  // a and b come from separate calls with the same content; c differs only in its dimensions.
  CMVideoFormatDescriptionCreate(nullptr, 32, 1024, 768, nullptr, &a);
  CMVideoFormatDescriptionCreate(nullptr, 32, 1024, 768, nullptr, &b);
  CMVideoFormatDescriptionCreate(nullptr, 32, 640, 480, nullptr, &c);
  EXPECT_TRUE(CMFormatDescriptionEqual(a, b));
  EXPECT_FALSE(CMFormatDescriptionEqual(a, c));
  EXPECT_EQ(CMVideoFormatDescriptionGetDimensions(a).width, 1024);
  CFRelease(a);
  CFRelease(b);
  CFRelease(c);
}

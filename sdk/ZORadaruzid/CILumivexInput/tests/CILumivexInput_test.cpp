// The Core Image unit's filter over a shared camera of the test's own: the test publishes frames through the
// component's exports, as the application does, and a reader in another process holds a slot's lock, as a
// slow capture client may.
#include "OutputTestSupport.h"

#include <CILumivexInput/CILumivexInput.h>

namespace {

using test::CameraSandbox;
using test::InFreshProcess;
using test::Process;
namespace fs = test::fs;

constexpr int kLongWait = 240;  // against a hung test only

// Publishes a flat grey frame in slot `n` through the application's name of the component.
bool Publish(int n, uint8_t luma) {
  static shared_vdig_bundle writer(CFSTR("Lumivex.VDIG.component"), "Lumivex.VDIG");
  tagSHARED_CAMERA_BUFFER slot{};
  slot.sizeofSHARED_CAMERA_BUFFER = sizeof slot;
  if (!writer.GetWriteableFrameBuffer_N(n, &slot)) return false;
  auto* pairs = reinterpret_cast<uint8_t*>(slot.frameBufferPtr);
  for (int i = 0; i + 4 <= slot.frameBufferSizeBytes; i += 4) {
    pairs[i] = pairs[i + 2] = 128;
    pairs[i + 1] = pairs[i + 3] = luma;
  }
  return writer.SetCurrentReadBuffer(slot.frameBufferPtr) != 0;
}

// A read that misses the slot's lock now and then keeps the last image up; reads that keep failing longer
// than a few frames show the "no camera" picture; a frame that can be read again is shown at once.
TEST(CILumivexInput, AFewFailedReadsKeepTheLastImageAndOnlyMoreShowNoCamera) {
  CameraSandbox sandbox;
  for (const char* name : {"Lumivex.VDIG.component", "Lumivex64.component"})
    fs::create_symlink(LUMIVEX_VDIG64_BUNDLE, sandbox.folders.system / "QuickTime" / name);
  EXPECT_EQ(InFreshProcess([&] {
              sandbox.Export();
              NS::AutoreleasePool pool;
              auto filter = NS::Ref<CILumivexInput>::Adopt(static_cast<CILumivexInput*>(CILumivexInput::alloc()->init()));
              ASSERT_TRUE(filter);
              CIImage* noCamera = CIImage::emptyImage();
              filter->setNoCameraImage(noCamera);
              double clock = 0;
              const auto tick = [&] {
                filter->setInputClock(NSNumber::numberWithDouble(++clock));
                return filter->outputImage();
              };

              EXPECT_EQ(tick(), noCamera) << "nothing published yet";
              ASSERT_TRUE(Publish(0, 100));
              CIImage* first = tick();
              ASSERT_NE(first, noCamera);

              Process holder(sandbox, SHARED_CAMERA_READER, {"hold"});
              ASSERT_TRUE(holder.WaitForOutput("held", kLongWait)) << holder.Err();
              for (int n = 1; n <= CILumivexInput::kFailedReadsShowingTheLastImage; ++n)
                EXPECT_EQ(tick(), first) << "failed read " << n;
              EXPECT_EQ(tick(), noCamera) << "one more failed read";

              // The writer goes on in the other slot: its frame is shown at the next read.
              ASSERT_TRUE(Publish(1, 200));
              CIImage* second = tick();
              EXPECT_NE(second, noCamera);
              EXPECT_NE(second, first);
            }),
            0);
}

}  // namespace

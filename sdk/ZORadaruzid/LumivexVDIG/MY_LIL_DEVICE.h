// The shared camera's capture device: hands out the newest frame of the shared camera file as a
// private copy taken under that slot's lock, and its own card ("Built-in iSight") while there is no
// frame to give: no file yet, no frame published, or the application has switched connections off.
#pragma once

#include <ZORadaruzid/T_config_VDIG_device/T_config_VDIG_device.h>
#include <ZORadaruzid/T_shmem_cam_device/shared_gworld_memory.h>

#include <CoreMediaIOHardVirtual/UVideoFrameBufferGraphicsContext.h>
#include <CoreMediaIOHardVirtual/UVideoFrameBufferMemory.h>

#include <QuickTime/Components.h>

struct config_Lumivex_VDIG {
  static constexpr const char* kDeviceName = "Built-in iSight";
  static constexpr OSType kPixelFormat = '2vuy';
  static constexpr SInt32 kPixelSizeBytes = 2;
  static constexpr SInt32 kFrameWidthPixels = 640;
  static constexpr SInt32 kFrameHeightPixels = 480;
  static constexpr SInt32 kFrameRowBytes = 1280;
  static constexpr SInt32 kFrameInputFormat = 4;  // the YUV component input
  static constexpr SInt32 kFrameSizeBytes = 614400;
};

class MY_LIL_DEVICE : public T_config_VDIG_device<config_Lumivex_VDIG> {
public:
  // The process's shared camera unless another is given (tests).
  explicit MY_LIL_DEVICE(SharedGWorldMemory& memory = SharedGWorldMemory::sSingleton);
  ~MY_LIL_DEVICE() override;

  // Draws the card, then the base's connect.
  bool Connect();
  void Disconnect();

  // The slot the marker names, null when no frame is published, the device's own frame when the file
  // cannot be opened (it is never created here).
  char* GetSharedMemoryOrFrameBufferPtr();
  // A private copy of the newest frame taken under its slot's lock (a bounded wait), or the card when
  // there is no frame to give; paramErr when the slot could not be had or the copy is not the file's.
  ComponentResult GetFrame(bool* ready, char** frame, long* size);
  ComponentResult ReleaseCompressBuffer(char*) { return noErr; }

  // Whether the last frame handed out was the card.
  bool HandedOutCard() const { return mHandedOutCard; }

private:
  class CardContext : public UVideoFrameBuffer::GraphicsContext {
  public:
    const CoreGraphics::BitmapContext& Bitmap() const { return mBitmapContext; }
  };

  // The card's drawing turned into the device's own pixel format.
  void MakeCard();
  void HandOut(bool* ready, char** frame, long* size, bool card);

  SharedGWorldMemory& mMemory;
  UVideoFrameBuffer::Memory mFrame;      // what the client gets: a copy, never a slot
  UVideoFrameBuffer::Memory mCardFrame;  // the card in '2vuy'
  CardContext mGraphicsContext;
  bool mHandedOutCard = false;
};

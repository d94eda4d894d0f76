// Messages the mixer sends by selector to the objects its nib connects, as Objective-C sends them: a
// nil receiver takes nothing and answers zero, a receiver that does not answer the selector raises
// NSInvalidArgumentException. Outputs and bitmaps travel as pointer values.
//
// Camera views (LumiReflecterView; the camera view's messages that carry pointers are registered for
// it in QCamReflecterView_MixMessages.cpp):
//   cameraGrabBegin:frameRate:activeCamera:  (QCamOutputBase*, double, BOOL) -> OSStatus
//   cameraGrabTimer:                         (BOOL force)
//   cameraGrabSetCamOutput:                  (QCamOutputBase*)
//   cameraGrabEnd
//   cameraMovieTask
//   backgroundImageContext                   -> CoreGraphics::BitmapContext*
//   titleHeightChanged:, updateTitle:        (the title design)
//   oneSecondTimer
// Monitor panel (MixMonitorPanel):
//   mixUpdated
//   setCamOutput:                            (QCamOutputBase*)
//   setBroadcastFramesEnabled:               (BOOL)
#pragma once

#include <CoreG/namespace_CoreGraphics_BitmapContext.h>
#include <Foundation/Foundation.h>
#include <LumivexQCamOutput/QCamOutputBase.h>

template <>
struct NS::Boxing<QCamOutputBase*> : NS::PointerValueBoxing<QCamOutputBase> {};
template <>
struct NS::Boxing<CoreGraphics::BitmapContext*> : NS::PointerValueBoxing<CoreGraphics::BitmapContext> {};

namespace MixMessage {

template <class R = void, class... A>
R Send(id receiver, const char* selector, A... arguments) {
  if (!receiver) {
    if constexpr (!std::is_void_v<R>) return R{};
    else return;
  }
  const SEL sel = sel_registerName(selector);
  const auto method = receiver->getClass()->instanceMethod(sel);
  if (!method || method->arity != sizeof...(A)) receiver->doesNotRecognizeSelector(sel);
  const id boxed[sizeof...(A) + 1] = {NS::Boxed<A>::Box(arguments)..., nullptr};
  const id answer = method->invoke(receiver, boxed);
  if constexpr (!std::is_void_v<R>) return NS::Boxed<R>::Unbox(answer);
}

}  // namespace MixMessage

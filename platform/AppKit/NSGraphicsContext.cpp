/*
 * Wraps a Quartz context in a reference-counted Cocoa object and tracks, per thread, which one is
 * current. The factories go through make, which retains the Quartz context; a bitmap context also
 * retains the rep whose pixels it writes. The class-level save and restore move contexts on and
 * off the thread's stack, while the instance-level pair touches the Quartz state of one context
 * and leaves the current one alone. The setters store the Cocoa value for their getter and forward
 * it to Quartz at once.
 */
#include "NSGraphicsContext.h"

#include "NSBitmapImageRep.h"
#include "NSWindow.h"

#include <CoreImage/CIContext.h>

#include <vector>

NS_DEFINE_CLASS(NSGraphicsContext, c) {
  c.classMethod("currentContext", &NSGraphicsContext::currentContext);
  c.classMethod("setCurrentContext:", &NSGraphicsContext::setCurrentContext);
  c.classMethod("saveGraphicsState", &NSGraphicsContext::saveGraphicsState);
  c.classMethod("restoreGraphicsState", &NSGraphicsContext::restoreGraphicsState);
  c.classMethod("graphicsContextWithBitmapImageRep:", &NSGraphicsContext::graphicsContextWithBitmapImageRep);
  c.method("saveGraphicsState", &NSGraphicsContext::instance_saveGraphicsState);
  c.method("restoreGraphicsState", &NSGraphicsContext::instance_restoreGraphicsState);
  c.property("isFlipped", &NSGraphicsContext::isFlipped);
  c.property("CIContext", &NSGraphicsContext::CIContext);
  c.property("compositingOperation", &NSGraphicsContext::compositingOperation,
             &NSGraphicsContext::setCompositingOperation);
  c.property("imageInterpolation", &NSGraphicsContext::imageInterpolation, &NSGraphicsContext::setImageInterpolation);
  c.property("shouldAntialias", &NSGraphicsContext::shouldAntialias, &NSGraphicsContext::setShouldAntialias);
}

namespace {

// Per thread: the current context and the stack of +saveGraphicsState, both holding references.
struct ThreadContexts {
  NS::Ref<NSGraphicsContext> current;
  std::vector<NS::Ref<NSGraphicsContext>> saved;
};

ThreadContexts& Contexts() {
  thread_local ThreadContexts contexts;
  return contexts;
}

}  // namespace

// Released from user to used: the Core Image context draws into mContext, and mContext writes into
// the pixels of mBitmap.
NSGraphicsContext::~NSGraphicsContext() {
  if (mCIContext) mCIContext->release();
  if (mContext) CGContextRelease(mContext);
  if (mBitmap) mBitmap->release();
}

// Takes its own reference, so the caller still owns the one it passed. Refusing null here is what
// lets the other methods hand mContext to Quartz unchecked.
NSGraphicsContext* NSGraphicsContext::make(CGContextRef context, BOOL flipped, BOOL screen) {
  if (!context) return nil;
  NSGraphicsContext* g = new_();
  g->mContext = CGContextRetain(context);
  g->mFlipped = flipped;
  g->mDrawingToScreen = screen;
  return g->autorelease();
}

NSGraphicsContext* NSGraphicsContext::currentContext() { return Contexts().current.get(); }

void NSGraphicsContext::setCurrentContext(NSGraphicsContext* context) { Contexts().current = context; }

BOOL NSGraphicsContext::currentContextDrawingToScreen() {
  NSGraphicsContext* context = currentContext();
  return context ? context->isDrawingToScreen() : YES;
}

void NSGraphicsContext::saveGraphicsState() {
  auto& contexts = Contexts();
  if (contexts.current) contexts.current->instance_saveGraphicsState();
  // An empty current context is pushed too, so that the matching restore pops this entry and not
  // an outer one.
  contexts.saved.push_back(contexts.current);
}

void NSGraphicsContext::restoreGraphicsState() {
  auto& contexts = Contexts();
  if (contexts.saved.empty()) return;
  // The state restored is that of the saved context, not of the one current now. With A current,
  // save, set B, restore: A is popped, made current and gets its Quartz state back, and B's state
  // is untouched. The local reference keeps A alive after pop_back.
  NS::Ref<NSGraphicsContext> context = contexts.saved.back();
  contexts.saved.pop_back();
  contexts.current = context;
  if (context) context->instance_restoreGraphicsState();
}

NSGraphicsContext* NSGraphicsContext::graphicsContextWithBitmapImageRep(NSBitmapImageRep* rep) {
  if (!rep) return nil;
  CGContextRef port = rep->createCGBitmapContext();
  if (!port) return nil;
  NSGraphicsContext* g = make(port, NO, NO);
  // make has retained the port, so the creation reference is dropped here and the new object is
  // left as the owner.
  CGContextRelease(port);
  g->mBitmap = rep->retain();
  return g;
}

NSGraphicsContext* NSGraphicsContext::graphicsContextWithGraphicsPort_flipped(void* graphicsPort, BOOL flipped) {
  return make(static_cast<CGContextRef>(graphicsPort), flipped, NO);
}

NSGraphicsContext* NSGraphicsContext::graphicsContextWithCGContext_flipped(CGContextRef context, BOOL flipped) {
  return make(context, flipped, NO);
}

NSGraphicsContext* NSGraphicsContext::graphicsContextWithWindow(NSWindow* window) {
  return window ? window->graphicsContext() : nil;
}

void NSGraphicsContext::instance_saveGraphicsState() { CGContextSaveGState(mContext); }
void NSGraphicsContext::instance_restoreGraphicsState() { CGContextRestoreGState(mContext); }

void NSGraphicsContext::setCompositingOperation(NSCompositingOperation operation) {
  mOperation = operation;
  CGContextSetBlendMode(mContext, NSBlendModeForCompositingOperation(operation));
}

void NSGraphicsContext::setImageInterpolation(NSImageInterpolation interpolation) {
  mInterpolation = interpolation;
  // The value is cast, not mapped, so both enums must number their cases alike.
  CGContextSetInterpolationQuality(mContext, CGInterpolationQuality(interpolation));
}

void NSGraphicsContext::setShouldAntialias(BOOL antialias) {
  mAntialias = antialias;
  CGContextSetShouldAntialias(mContext, antialias);
}

::CIContext* NSGraphicsContext::CIContext() {
  if (!mCIContext) {
    ::CIContext* context = ::CIContext::contextWithCGContext_options(mContext, nil);
    // The factory's result is not owned, hence the retain. After a failure the field stays null
    // and the next call tries again.
    mCIContext = context ? context->retain() : nullptr;
  }
  return mCIContext;
}

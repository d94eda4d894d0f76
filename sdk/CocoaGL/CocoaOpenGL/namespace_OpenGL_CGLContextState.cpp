/*
 * Swaps the thread's current CGL context and keeps a reference to the replaced one for putting
 * back. The constructors here all select through MakeCurrent, and each destructor calls its own
 * class's Restore, which reads the saved pointers to see what to undo. A null context leaves both
 * pointers null, so the later Restore changes nothing.
 */
#include "namespace_OpenGL_CGLContextState.h"

#include <AppKit/NSOpenGL.h>

namespace OpenGL {
namespace {
CGLContextObj ContextOf(NSOpenGLContext* context) { return context ? context->CGLContextObj() : nullptr; }
}  // namespace

CGLContextState::CGLContextState() { MakeCurrent(CGLGetCurrentContext()); }
CGLContextState::CGLContextState(CGLContextObj context) { MakeCurrent(context); }
CGLContextState::CGLContextState(NSOpenGLContext* context) { MakeCurrent(ContextOf(context)); }
CGLContextState::~CGLContextState() { CGLContextState::Restore(); }

void CGLContextState::MakeCurrent(CGLContextObj context) {
  CGLReleaseContext(mPreviousCGLContext);
  mCGLContext = nullptr;
  mPreviousCGLContext = nullptr;
  if (!context) return;
  // Retained before the switch, because CGLSetCurrentContext drops the thread's hold on the old
  // context and that may be its last reference.
  mPreviousCGLContext = CGLRetainContext(CGLGetCurrentContext());
  mCGLContext = context;
  CGLSetCurrentContext(context);
}

void CGLContextState::Restore() {
  if (mPreviousCGLContext) CGLSetCurrentContext(mPreviousCGLContext);
  CGLReleaseContext(mPreviousCGLContext);
  mCGLContext = nullptr;
  mPreviousCGLContext = nullptr;
}

// NoSelection keeps the base constructor from selecting, so the override below does it once,
// together with the lock.
CGLContextStateLock::CGLContextStateLock() : CGLContextState(NoSelection{}) { MakeCurrent(CGLGetCurrentContext()); }
CGLContextStateLock::CGLContextStateLock(CGLContextObj context) : CGLContextState(NoSelection{}) {
  MakeCurrent(context);
}
CGLContextStateLock::CGLContextStateLock(NSOpenGLContext* context) : CGLContextState(NoSelection{}) {
  MakeCurrent(ContextOf(context));
}
// The base destructor then runs its own Restore, which finds null pointers and does nothing.
CGLContextStateLock::~CGLContextStateLock() { CGLContextStateLock::Restore(); }

void CGLContextStateLock::MakeCurrent(CGLContextObj context) {
  mLocked = false;
  CGLContextState::MakeCurrent(context);
  if (mCGLContext) mLocked = CGLLockContext(mCGLContext) == kCGLNoError;
}

void CGLContextStateLock::Restore() {
  if (mLocked && mCGLContext) {
    CGLUnlockContext(mCGLContext);
    mLocked = false;
  }
  CGLContextState::Restore();
}

}  // namespace OpenGL

bool import_namespace_OpenGL_CGLContextState() { return true; }

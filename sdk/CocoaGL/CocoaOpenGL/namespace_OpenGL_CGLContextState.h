// Scoped guards that make a CGL context current on this thread and put the previous one back.
#pragma once

#include <OpenGL/OpenGL.h>

class NSOpenGLContext;

namespace OpenGL {

// Makes a context current for the guard's scope. Restore makes the context that was current before
// current again; when none was, the guard's own context stays current (it never sets none). A guard
// keeps a reference to that previous context, so that it can be put back even when its owner let go
// of it meanwhile. Guards belong to the thread that makes them.
class CGLContextState {
public:
  // Re-selects the context that is current now (nothing when none is).
  CGLContextState();
  explicit CGLContextState(CGLContextObj context);
  explicit CGLContextState(NSOpenGLContext* context);
  virtual ~CGLContextState();
  CGLContextState(const CGLContextState&) = delete;
  CGLContextState& operator=(const CGLContextState&) = delete;

  virtual void MakeCurrent(CGLContextObj context);
  virtual void Restore();

  CGLContextObj context() const { return mCGLContext; }
  CGLContextObj previousContext() const { return mPreviousCGLContext; }

protected:
  struct NoSelection {};
  explicit CGLContextState(NoSelection) {}

  CGLContextObj mCGLContext = nullptr;
  CGLContextObj mPreviousCGLContext = nullptr;  // retained
};

// The same guard holding the context's CGL lock for its whole scope; the lock is released before the
// previous context is made current again.
class CGLContextStateLock : public CGLContextState {
public:
  CGLContextStateLock();
  explicit CGLContextStateLock(CGLContextObj context);
  explicit CGLContextStateLock(NSOpenGLContext* context);
  ~CGLContextStateLock() override;

  void MakeCurrent(CGLContextObj context) override;
  void Restore() override;

  bool locked() const { return mLocked; }

private:
  bool mLocked = false;
};

}  // namespace OpenGL

bool import_namespace_OpenGL_CGLContextState();

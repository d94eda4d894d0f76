// NSOGLTextureBase(NSOGLTextureFBOState): a framebuffer object rendering into a texture. The framebuffer
// has a name of its own (generated, never the texture's) and a depth buffer; both are deleted with it.
// Every operation works on the current context, which must belong to the texture's share group.
#pragma once

#include "NSOGLFrameBufferObjectState.h"

class NSOGLTextureBase;

namespace NSOGLTextureBase_NSOGLTextureFBOState {

// Builds the framebuffer on the texture (cleared to opaque black); false for a texture without a name
// or an incomplete framebuffer, whose objects are deleted again (the state stays invalid). The
// framebuffer binding and viewport are as before.
bool constructFrameBufferObject(NSOGLTextureBase* texture, NSOGLTextureFBOState* state);
// Deletes the framebuffer and its depth buffer; false when the state is not valid.
bool destructFrameBufferObject(NSOGLTextureBase* texture, NSOGLTextureFBOState* state);
bool beginRenderToFrameBufferObject(NSOGLTextureBase* texture, NSOGLTextureFBOState* state);
bool isRenderingToFrameBufferObject(NSOGLTextureBase* texture, NSOGLTextureFBOState* state);
bool endRenderToFrameBufferObject_flush(NSOGLTextureBase* texture, NSOGLTextureFBOState* state, bool flush);

}  // namespace NSOGLTextureBase_NSOGLTextureFBOState

bool import_NSOGLTextureBase_NSOGLTextureFBOState();

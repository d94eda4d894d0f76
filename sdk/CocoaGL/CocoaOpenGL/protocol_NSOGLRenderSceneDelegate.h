// What draws a scene for a view or a render-target texture: called with the rendering object's context
// current and the drawable rectangle in unit-cube coordinates; answers YES when it drew.
#pragma once

#include <Foundation/NSGeometry.h>
#include <Foundation/NSObject.h>

class protocol_NSOGLRenderSceneDelegate {
public:
  virtual ~protocol_NSOGLRenderSceneDelegate() = default;
  virtual BOOL renderScene_drawableRect(id renderer, NSRect drawableRect) = 0;
};

// The base of the system's Quartz context classes; it holds no data.
#pragma once

namespace CoreGraphics {

class Context {
public:
  virtual ~Context() = default;
};

}  // namespace CoreGraphics

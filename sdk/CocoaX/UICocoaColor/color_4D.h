// Colours as plain floats, calibrated RGB, 0 to 1.
#pragma once

struct color_4D {
  float red, green, blue, alpha;
};

struct color_3D {
  float red, green, blue;
};

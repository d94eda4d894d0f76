// A width-to-height ratio, compared to two decimals (truncated, not rounded).
#pragma once

#include "QRect.h"

#include <CoreGraphics/CGGeometry.h>
#include <QuickTime/QDOffscreen.h>

class QGWorld;

class QAspectRatio {
public:
  QAspectRatio() = default;
  QAspectRatio(int width, int height);
  QAspectRatio(float width, float height);
  explicit QAspectRatio(Point size);  // width = h, height = v
  explicit QAspectRatio(const QRect& rect);
  explicit QAspectRatio(PixMapHandle pixMap);
  explicit QAspectRatio(const QGWorld& world);
  explicit QAspectRatio(const CGRect& rect);
  explicit QAspectRatio(const CGSize& size);

  // |width| / |height|; a zero height is reported and leaves the ratio as it was.
  bool Construct(float inWidth, float inHeight);

  float Ratio() const { return mRatio; }
  bool IsSquare() const { return mRatio == 1.0f; }
  bool IsPortrait() const { return mRatio < 1.0f; }
  bool IsLandscape() const { return mRatio > 1.0f; }
  bool Is4x3() const { return Hundredths() == 133; }
  bool Is16x9() const { return Hundredths() == 177; }
  bool operator==(const QAspectRatio& other) const { return Hundredths() == other.Hundredths(); }
  bool operator<(const QAspectRatio& other) const { return mRatio < other.mRatio; }
  bool operator>(const QAspectRatio& other) const { return mRatio > other.mRatio; }

private:
  int Hundredths() const { return int(mRatio * 100); }
  float mRatio = 1.0f;
};

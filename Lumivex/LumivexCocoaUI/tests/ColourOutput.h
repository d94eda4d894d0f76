// An output in private memory showing one '2vuy' colour a frame, for the tests of what views and surfaces show
// of an output.
#pragma once

#include <LumivexQCamOutput/QCamOutputBase.h>

#include <array>

class ColourOutput : public QCamOutputBuffer {
public:
  ColourOutput() {
    Q_2vuy_format format;
    GetOutputFormat(format);
  }
  // Writes the colour and answers the A R G B pixel it converts to.
  std::array<UInt8, 4> Show(UInt8 y, UInt8 cb, UInt8 cr) {
    Q_2vuy_data frame;
    GetWriteBuffer(frame);
    frame.CopyPixelsFromColor(y, cb, cr);
    SetReadBuffer(frame, false);
    const UInt8 pair[4] = {cb, y, cr, y};
    UInt8 argb[8];
    Q_2vuy_data::ConvertScanline_2vuy_to_ARGB(pair, argb, 2);
    return {argb[0], argb[1], argb[2], argb[3]};
  }
};

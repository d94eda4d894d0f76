/*
 * Records a borrowed pixel pointer with its format and size, and holds the one instantiation of
 * the lockable base that the header declares extern.
 */
#include "UVideoFrameBuffer.h"

namespace UVideoFrameBuffer {
inline namespace ApplicationBuild {

Data::~Data() = default;

bool Data::ConstructData(const Format& format, void* data, unsigned long sizeBytes) {
  // The fields are stored even when the answer is false, so a refused call still replaces the
  // earlier ones.
  mFormat = format;
  mFrameBufferData = data;
  mFrameBufferDataSizeBytes = sizeBytes;
  return data && sizeBytes;
}

void Data::DestructData() {
  mFormat.Empty();
  mFrameBufferData = nullptr;
  mFrameBufferDataSizeBytes = 0;
}

}  // namespace ApplicationBuild

template class Base_T<ApplicationBuild::Data, ApplicationBuild::Format>;

}  // namespace UVideoFrameBuffer

bool import_UVideoFrameBufferApplicationBuild() { return true; }

/*
 * Implements a reference-counted window onto a block of memory. Creation checks the window against
 * the block, then takes the caller's memory or allocates some, and records how that memory is to
 * be given back; the destructor acts on that record. The read calls see only the window, mLength
 * bytes starting at mOffset, so their offsets count from the start of the data and not from the
 * start of the block.
 */
#include "CMBlockBuffer.h"

#include <CoreFoundation/CFRuntime.h>

#include <cstdlib>
#include <cstring>

namespace CM {

class BlockBuffer final : public CF::Object {
public:
  static CFTypeID Type() {
    static const CFTypeID type = CF::RegisterType("CMBlockBuffer");
    return type;
  }
  BlockBuffer() : Object(Type()) {}
  ~BlockBuffer() override {
    if (!mMemory) return;
    // A custom source takes precedence over free(). FreeBlock is handed the whole block and its
    // full length, not the data window inside it.
    if (mHasSource) {
      if (mSource.FreeBlock) mSource.FreeBlock(mSource.refCon, mMemory, mBlockLength);
    } else if (mFreeWithMalloc) {
      std::free(mMemory);
    }
  }

  void* mMemory = nullptr;
  size_t mBlockLength = 0;
  size_t mOffset = 0;
  size_t mLength = 0;
  bool mHasSource = false;
  bool mFreeWithMalloc = false;
  CMBlockBufferCustomBlockSource mSource{};
};

}  // namespace CM

CFTypeID CMBlockBufferGetTypeID() { return CM::BlockBuffer::Type(); }

OSStatus CMBlockBufferCreateWithMemoryBlock(CFAllocatorRef, void* memoryBlock, size_t blockLength,
                                            CFAllocatorRef blockAllocator,
                                            const CMBlockBufferCustomBlockSource* customBlockSource,
                                            size_t offsetToData, size_t dataLength, CMBlockBufferFlags,
                                            CMBlockBufferRef* blockBufferOut) {
  if (!blockBufferOut) return kCMBlockBufferBadPointerParameterErr;
  *blockBufferOut = nullptr;
  // Subtracting after the first test avoids the overflow that offsetToData + dataLength could
  // suffer. With a block of 100 and an offset of 40, a length of 60 passes and 61 fails.
  if (offsetToData > blockLength || dataLength > blockLength - offsetToData) return kCMBlockBufferBadLengthParameterErr;
  if (customBlockSource && customBlockSource->version != kCMBlockBufferCustomBlockSourceVersion)
    return kCMBlockBufferBadCustomBlockSourceErr;
  auto* buffer = new CM::BlockBuffer;
  // A zero-length block without memory takes the else branch: nothing is allocated, mMemory stays
  // null and the destructor returns at its first test.
  if (!memoryBlock && blockLength) {
    memoryBlock = customBlockSource && customBlockSource->AllocateBlock
                      ? customBlockSource->AllocateBlock(customBlockSource->refCon, blockLength)
                      : std::calloc(1, blockLength);
    if (!memoryBlock) {
      // mMemory has not been set yet, so the destructor neither frees anything nor calls
      // FreeBlock.
      buffer->Release();
      return kCMBlockBufferStructureAllocationFailedErr;
    }
    buffer->mFreeWithMalloc = !(customBlockSource && customBlockSource->AllocateBlock);
  } else {
    buffer->mFreeWithMalloc = blockAllocator != kCFAllocatorNull;
  }
  buffer->mMemory = memoryBlock;
  buffer->mBlockLength = blockLength;
  buffer->mOffset = offsetToData;
  buffer->mLength = dataLength;
  if (customBlockSource) {
    buffer->mHasSource = true;
    // The struct is copied, so the caller's own may go away, but refCon must stay valid until
    // FreeBlock has run.
    buffer->mSource = *customBlockSource;
  }
  *blockBufferOut = buffer;
  return noErr;
}

size_t CMBlockBufferGetDataLength(CMBlockBufferRef buffer) { return buffer ? buffer->mLength : 0; }

OSStatus CMBlockBufferGetDataPointer(CMBlockBufferRef buffer, size_t offset, size_t* lengthAtOffsetOut,
                                     size_t* totalLengthOut, char** dataPointerOut) {
  if (!buffer) return kCMBlockBufferBadPointerParameterErr;
  // An offset equal to the length is accepted: the answer is then zero bytes left and a pointer
  // just past the data.
  if (offset > buffer->mLength) return kCMBlockBufferBadLengthParameterErr;
  if (lengthAtOffsetOut) *lengthAtOffsetOut = buffer->mLength - offset;
  if (totalLengthOut) *totalLengthOut = buffer->mLength;
  // The pointer is borrowed and lasts as long as the block. With mOffset 40 and offset 5 it points
  // at byte 45 of the block.
  if (dataPointerOut) *dataPointerOut = static_cast<char*>(buffer->mMemory) + buffer->mOffset + offset;
  return noErr;
}

OSStatus CMBlockBufferCopyDataBytes(CMBlockBufferRef buffer, size_t offsetToData, size_t dataLength,
                                    void* destination) {
  if (!buffer || !destination) return kCMBlockBufferBadPointerParameterErr;
  if (offsetToData > buffer->mLength || dataLength > buffer->mLength - offsetToData)
    return kCMBlockBufferBadLengthParameterErr;
  // An empty buffer may have a null mMemory, and memcpy must not be given a null pointer even for
  // zero bytes.
  if (dataLength)
    std::memcpy(destination, static_cast<char*>(buffer->mMemory) + buffer->mOffset + offsetToData, dataLength);
  return noErr;
}

// CMBlockBuffer: a run of bytes that a sample buffer carries, over memory given by its creator.
#pragma once

#include <CoreMedia/CMBase.h>

#include <cstddef>

namespace CM { class BlockBuffer; }
typedef CM::BlockBuffer* CMBlockBufferRef;
typedef uint32_t CMBlockBufferFlags;

struct CMBlockBufferCustomBlockSource {
  uint32_t version;
  void* (*AllocateBlock)(void* refCon, size_t sizeInBytes);
  // Called once, when the last reference to the block buffer goes.
  void (*FreeBlock)(void* refCon, void* doomedMemoryBlock, size_t sizeInBytes);
  void* refCon;
};
enum : uint32_t { kCMBlockBufferCustomBlockSourceVersion = 0 };

CFTypeID CMBlockBufferGetTypeID();
// memoryBlock given: the buffer wraps it. Its release goes to the custom source's FreeBlock when there is one,
// else to blockAllocator (kCFAllocatorNull: nobody frees it; anything else: free()).
OSStatus CMBlockBufferCreateWithMemoryBlock(CFAllocatorRef structureAllocator, void* memoryBlock, size_t blockLength,
                                            CFAllocatorRef blockAllocator,
                                            const CMBlockBufferCustomBlockSource* customBlockSource,
                                            size_t offsetToData, size_t dataLength, CMBlockBufferFlags flags,
                                            CMBlockBufferRef* blockBufferOut);
size_t CMBlockBufferGetDataLength(CMBlockBufferRef buffer);
OSStatus CMBlockBufferGetDataPointer(CMBlockBufferRef buffer, size_t offset, size_t* lengthAtOffsetOut,
                                     size_t* totalLengthOut, char** dataPointerOut);
OSStatus CMBlockBufferCopyDataBytes(CMBlockBufferRef buffer, size_t offsetToData, size_t dataLength,
                                    void* destination);

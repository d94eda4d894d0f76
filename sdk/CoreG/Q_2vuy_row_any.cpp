// "Any width" rows: the vector row over whole vector steps, the C row over the pixel pairs left. Every
// kernel works pair by pair, so splitting a row anywhere on a pair boundary changes nothing.
#include <cstddef>
#include <type_traits>
#include <utility>

#include "Q_2vuy_row.h"

namespace Q_2vuy_row {

#ifdef Q_2VUY_ROW_X86

namespace {

// Bytes per pixel of a row's pointer arguments, in order (the width and the weights have none).
template <int... kBytes>
struct Bytes {};

// A row's width: its one int argument (a byte count for the byte blend).
template <typename T>
int WidthIn(T argument) {
  if constexpr (std::is_same_v<T, int>) return argument;
  return 0;
}

// An argument for the first `pixels` pixels: the width becomes `pixels`, the rest stays.
template <typename T>
T Over(T argument, int pixels) {
  if constexpr (std::is_same_v<T, int>) return pixels;
  return argument;
}

// An argument for the pixels after the first `pixels`: pointers advance, the width shrinks, weights stay.
template <int kBytesPerPixel, typename T>
T After(T argument, int pixels) {
  if constexpr (std::is_pointer_v<T>) return argument + kBytesPerPixel * pixels;
  if constexpr (std::is_same_v<T, int>) return argument - pixels;
  return argument;
}

// The vector row over the largest multiple of kStep pixels, the C row over the rest; the same arguments
// as both rows.
template <auto kVector, auto kC, int kStep, typename PointerBytes, typename Row = decltype(kC)>
struct AnyWidth;

template <auto kVector, auto kC, int kStep, int... kBytes, typename... Args>
struct AnyWidth<kVector, kC, kStep, Bytes<kBytes...>, void (*)(Args...)> {
  static_assert(std::is_same_v<decltype(kVector), decltype(kC)>, "the vector row and the C row take the same arguments");
  static_assert(((std::is_same_v<Args, int> ? 1 : 0) + ...) == 1, "one width");
  static_assert(((std::is_pointer_v<Args> ? 1 : 0) + ...) == sizeof...(kBytes), "bytes per pixel of every pointer");

  // Bytes per pixel of argument i: that of its place among the pointers, 0 for the others.
  static constexpr int BytesOf(size_t i) {
    constexpr bool kIsPointer[] = {std::is_pointer_v<Args>...};
    constexpr int kPointerBytes[] = {kBytes...};
    int pointersBefore = 0;
    for (size_t k = 0; k < i; ++k) pointersBefore += kIsPointer[k];
    return kIsPointer[i] ? kPointerBytes[pointersBefore] : 0;
  }

  template <size_t... kIndex>
  static void Run(std::index_sequence<kIndex...>, Args... args) {
    const int width = (WidthIn(args) + ...);
    const int body = width - width % kStep;
    if (body > 0) kVector(Over(args, body)...);
    kC(After<BytesOf(kIndex)>(args, body)...);
  }

  static void Row(Args... args) { Run(std::index_sequence_for<Args...>{}, args...); }
};

template <auto kVector, auto kC, int kStep, typename PointerBytes>
constexpr auto Any = AnyWidth<kVector, kC, kStep, PointerBytes>::Row;

// A kernel: its C row, the bytes per pixel of its pointers, and each vector row with its pixels per step.
template <auto kC, typename PointerBytes, auto kSSE2, int kStepSSE2, auto kAVX2, int kStepAVX2>
struct Kernel {
  static constexpr auto kAnySSE2 = Any<kSSE2, kC, kStepSSE2, PointerBytes>;
  static constexpr auto kAnyAVX2 = Any<kAVX2, kC, kStepAVX2, PointerBytes>;
};

// One line per kernel, in the order of the fields of Rows.
template <typename... Kernels>
struct Sets {
  static constexpr Rows kSSE2 = {Kernels::kAnySSE2...};
  static constexpr Rows kAVX2 = {Kernels::kAnyAVX2...};
};
using VectorSets = Sets<
    Kernel<Row_2vuy_to_ARGB_C, Bytes<2, 4>, Row_2vuy_to_ARGB_SSE2, 8, Row_2vuy_to_ARGB_AVX2, 16>,
    Kernel<Row_ARGB_to_2vuy_C, Bytes<4, 2>, Row_ARGB_to_2vuy_SSE2, 4, Row_ARGB_to_2vuy_AVX2, 16>,
    Kernel<Row_ARGB_to_2vuy_Alpha_C, Bytes<4, 2>, Row_ARGB_to_2vuy_Alpha_SSE2, 4, Row_ARGB_to_2vuy_Alpha_AVX2, 8>,
    Kernel<Row_Blend_C, Bytes<1, 1, 1>, Row_Blend_SSE2, 16, Row_Blend_AVX2, 32>,
    Kernel<Row_BlendMask_C, Bytes<2, 2, 2, 1>, Row_BlendMask_SSE2, 4, Row_BlendMask_AVX2, 8>,
    Kernel<Row_ReduceTwoUp_C, Bytes<2, 4, 4>, Row_ReduceTwoUp_SSE2, 8, Row_ReduceTwoUp_AVX2, 16>,
    Kernel<Row_ReduceBlendPIP_C, Bytes<2, 4, 2>, Row_ReduceBlendPIP_SSE2, 8, Row_ReduceBlendPIP_AVX2, 16>,
    Kernel<Row_Levels_2vuy_C, Bytes<2, 2, 0>, Row_Levels_2vuy_C, 2, Row_Levels_2vuy_AVX2, 32>,
    Kernel<Row_Levels_yuvs_C, Bytes<2, 2, 0>, Row_Levels_yuvs_C, 2, Row_Levels_yuvs_AVX2, 32>>;

}  // namespace

constinit const Rows kRowsSSE2 = VectorSets::kSSE2;
constinit const Rows kRowsAVX2 = VectorSets::kAVX2;

#endif

}  // namespace Q_2vuy_row

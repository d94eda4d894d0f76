// Normal values: numbers kept within 0 and 1, as the sliders of the matrix and camera panels give them.
#pragma once

namespace CoreGeometry {

// A value stored clamped to 0..1 (below 0 is 0, above 1 is 1; a NaN is 0).
template <class T>
struct T_clamped_value {
  T m_value = 0;

  T_clamped_value() = default;
  T_clamped_value(T value) { set(value); }  // NOLINT: assigned from plain numbers
  void set(T value) { m_value = !(value >= T(0)) ? T(0) : (value > T(1) ? T(1) : value); }
  T get() const { return m_value; }
};

}  // namespace CoreGeometry

template <class V>
struct T_normal_value : V {
  T_normal_value() = default;
  template <class N>
  T_normal_value(N value) : V(decltype(V::m_value)(value)) {}  // NOLINT: assigned from plain numbers
  template <class N>
  T_normal_value& operator=(N value) {
    this->set(decltype(V::m_value)(value));
    return *this;
  }
  operator decltype(V::m_value)() const { return this->m_value; }  // NOLINT: read as a plain number
};

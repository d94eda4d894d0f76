// A value kept within a range, and the normal value (0..1) built on it: setting stores the value
// clamped, so readers never see one outside the range.
#pragma once

namespace CoreGeometry {

template <typename T>
struct T_clamped_value {
  typedef T value_type;
  value_type m_value = value_type(0);

  static value_type Clamped(value_type v, value_type low, value_type high) {
    return v < low ? low : high < v ? high : v;
  }
};

}  // namespace CoreGeometry

template <class Clamped>
struct T_normal_value : Clamped {
  typedef typename Clamped::value_type value_type;

  T_normal_value() = default;
  T_normal_value(value_type v) { Set(v); }
  T_normal_value& operator=(value_type v) {
    Set(v);
    return *this;
  }
  operator value_type() const { return this->m_value; }

  // NaN is stored as 0: it compares false both ways and would otherwise pass through.
  void Set(value_type v) { this->m_value = v == v ? Clamped::Clamped(v, value_type(0), value_type(1)) : value_type(0); }
  value_type Get() const { return this->m_value; }
};

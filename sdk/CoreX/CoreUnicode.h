// Owned, zero-terminated arrays of text units (16-bit UTF-16 units or 32-bit wide characters),
// allocated with the C allocator.
#pragma once

#include "CoreMachDebugLog.h"

#include <cstdlib>
#include <cstring>

namespace CoreUnicode {

template <class Unit>
class string_t {
public:
  string_t() = default;
  string_t(const string_t&) = delete;
  string_t& operator=(const string_t&) = delete;
  ~string_t() { release(); }

  // Room for `length` units and the terminating 0, starting as the empty text.
  bool set_length(size_t length) {
    release();
    m_cstring = static_cast<Unit*>(std::malloc((length + 1) * sizeof(Unit)));
    if (!VERIFY(m_cstring!=__null)) return false;
    m_cstring[0] = 0;
    return true;
  }

  // A unit-by-unit copy of a zero-terminated text; narrowing keeps the low 16 bits. A null source
  // leaves a null array.
  template <class From>
  void assign(const From* source) {
    release();
    if (!source) return;
    size_t count = 0;
    while (source[count]) ++count;
    if (!set_length(count)) return;
    for (size_t i = 0; i < count; ++i) m_cstring[i] = static_cast<Unit>(source[i]);
    m_cstring[count] = 0;
  }

  size_t length() const {
    size_t count = 0;
    while (m_cstring && m_cstring[count]) ++count;
    return count;
  }

  void release() {
    std::free(m_cstring);
    m_cstring = nullptr;
  }

  Unit* m_cstring = nullptr;
};

}  // namespace CoreUnicode

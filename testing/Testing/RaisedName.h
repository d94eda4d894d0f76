// The name of the Foundation exception a piece of code raises ("nothing" when it raises none). Only test
// programs that link Foundation include it.
#pragma once

#include <Foundation/NSException.h>
#include <Foundation/NSString.h>

#include <functional>
#include <string>

namespace Testing {

inline std::string RaisedName(const std::function<void()>& body) {
  try {
    body();
  } catch (const NS::Exception& e) {
    return e.exception()->name()->utf8();
  }
  return "nothing";
}

}  // namespace Testing

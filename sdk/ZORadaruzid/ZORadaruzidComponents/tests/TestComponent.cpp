// The executable of the test component files: each entry makes an instance that says which it is.
#include <QuickTime/ComponentRegistry.h>

struct LoaderTestInstance : ComponentInstanceRecord {
  explicit LoaderTestInstance(int which) : mWhich(which) {}
  int mWhich;
};

extern "C" ComponentInstanceRecord* LoaderTestOpenFirst() { return new LoaderTestInstance(1); }
extern "C" ComponentInstanceRecord* LoaderTestOpenSecond() { return new LoaderTestInstance(2); }
extern "C" int LoaderTestWhich(ComponentInstanceRecord* instance) {
  auto* test = dynamic_cast<LoaderTestInstance*>(instance);
  return test ? test->mWhich : 0;
}

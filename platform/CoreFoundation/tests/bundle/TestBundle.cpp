// The executable of the test bundle: a few exported C symbols whose values show whether the
// library was really unloaded (its data starts afresh after a reload).
extern "C" {

int LumivexTestBundleCallCount = 0;

int LumivexTestBundleAnswer() { return 42; }

// Counts the calls since this copy of the library was loaded.
int LumivexTestBundleCountCalls() { return ++LumivexTestBundleCallCount; }
}

// The executable of the test component: one exported function to find by name.
extern "C" int LumivexTestComponentVersion() { return 3; }

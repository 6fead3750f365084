/* The library the icons of the 32-bit fixture are linked into: one export, so it is one. */
__declspec(dllexport) int fixtureVersion(void) { return 1; }

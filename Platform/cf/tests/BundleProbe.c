/* A bundle executable for the bundle tests: one exported function. */
__attribute__((visibility("default"))) int BundleProbeAnswer(void) { return 42; }

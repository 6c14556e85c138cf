// A library that a test module links and that the loader cannot find.
int orvanta_test_missing_codec() { return 7; }

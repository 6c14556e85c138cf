// An image module from before the current request version: it reports
// version 0 and would misread today's request.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) std::uint32_t orvanta_imaging_api_version() { return 0; }

extern "C" __attribute__((visibility("default"))) int orvanta_imaging_reduce(const void*) { return 0; }

#pragma once

// ORVANTA_ADDRESS_SANITIZER is defined in a build with AddressSanitizer
// (GCC's and clang's ways of saying so), whose runtime the helper makes
// room for.
#if defined(__SANITIZE_ADDRESS__)
#define ORVANTA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVANTA_ADDRESS_SANITIZER 1
#endif
#endif

#pragma once
// Shared by the fuzz targets: a property check that stops the run with a readable reason, so
// the fuzzer records the input as a crash.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#define FUZZ_CHECK(cond, what)                                                                 \
    do {                                                                                       \
        if (!(cond)) {                                                                         \
            std::fprintf(stderr, "property failed: %s (%s:%d)\n%s\n", #cond, __FILE__, __LINE__, \
                         std::string(what).c_str());                                           \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

inline std::string_view FuzzText(const unsigned char* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

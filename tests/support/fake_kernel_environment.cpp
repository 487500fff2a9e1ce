#include "tests/support/fake_kernel.h"

std::vector<std::pair<std::string, std::string>> fake_kernel_environment() {
    // Under the address sanitizer the library comes before the sanitizer's
    // own, which it otherwise refuses.
    return {{"LD_PRELOAD", FAKE_KERNEL_LIBRARY}, {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
}

// Which kernels a processor runs, asked of the processor itself (cpuid and
// xgetbv), so that nothing has to run at load and nothing is cached.
#include "kernels.h"

#if defined(TINTWARDEN_X86_KERNELS)
#include <cpuid.h>

#include "x86/x86.h"
#endif

namespace tintwarden {
namespace {

#if defined(TINTWARDEN_X86_KERNELS)
struct Features {
    bool ssse3;
    bool avx2;
    bool avx512;  // F and BW
};

Features processor_features() noexcept {
    Features features{false, false, false};
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) {
        return features;
    }
    features.ssse3 = (ecx & bit_SSSE3) != 0;
    // The wider registers also need the operating system to save them
    // (OSXSAVE, then XCR0): bits 1 and 2 for AVX, 5 to 7 for AVX-512.
    unsigned xcr0 = 0;
    if ((ecx & bit_OSXSAVE) != 0 && (ecx & bit_AVX) != 0) {
        unsigned xcr0_high = 0;
        __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0_high) : "c"(0));
    }
    constexpr unsigned kYmmState = 0x6, kZmmState = 0xe0;
    if ((xcr0 & kYmmState) == kYmmState && __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0) {
        features.avx2 = (ebx & bit_AVX2) != 0;
        features.avx512 = features.avx2 && (xcr0 & kZmmState) == kZmmState && (ebx & bit_AVX512F) != 0 &&
                          (ebx & bit_AVX512BW) != 0;
    }
    return features;
}
#endif

}  // namespace

size_t supported_kernels(const Kernels **variants, size_t capacity) noexcept {
    size_t count = 0;
    // Stored one by one: a copy loop may become a call to memcpy.
    auto add = [&](const Kernels *kernels) {
        if (count < capacity) {
            variants[count] = kernels;
        }
        ++count;
    };
    add(&kPortableKernels);
#if defined(TINTWARDEN_X86_KERNELS)
    const Features features = processor_features();
    if (features.ssse3) {
        add(&x86::kSsse3Kernels);
    }
    if (features.avx2) {
        add(&x86::kAvx2Kernels);
    }
    if (features.avx512) {
        add(&x86::kAvx512Kernels);
    }
#endif
    return count;
}

const Kernels *best_kernels() noexcept {
    const Kernels *variants[4] = {};
    const size_t count = supported_kernels(variants, 4);
    return variants[count - 1];
}

}  // namespace tintwarden

#include <windows.h>

#include "files/core_binding.h"

namespace orvanta {

struct CoreBinding::Kept {
    GROUP_AFFINITY before;
};

std::optional<Core> current_core() noexcept {
    PROCESSOR_NUMBER processor{};
    ::GetCurrentProcessorNumberEx(&processor);
    return Core{processor.Group, processor.Number};
}

CoreBinding::CoreBinding(std::optional<Core> core) noexcept {
    if (!core || core->number >= 8 * sizeof(KAFFINITY)) return;
    GROUP_AFFINITY before{};
    if (!::GetThreadGroupAffinity(::GetCurrentThread(), &before)) return;
    // Only a core the thread may run on already.
    const KAFFINITY bit = KAFFINITY{1} << core->number;
    if (before.Group != core->group || (before.Mask & bit) == 0) return;
    GROUP_AFFINITY one{};
    one.Group = core->group;
    one.Mask = bit;
    if (!::SetThreadGroupAffinity(::GetCurrentThread(), &one, nullptr)) return;
    kept_ = std::make_unique<Kept>(Kept{before});
}

CoreBinding::~CoreBinding() {
    if (kept_) ::SetThreadGroupAffinity(::GetCurrentThread(), &kept_->before, nullptr);
}

}  // namespace orvanta

#include "run/brief_wait.h"

#include "files/usable_cores.h"

namespace orvanta {

bool cores_to_spare() {
    // Two that hand over names and two that copy them.
    static const bool spare = usable_cores() >= 4;
    return spare;
}

}  // namespace orvanta

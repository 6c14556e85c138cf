#pragma once

namespace orvanta::helper_platform {

// Leaves the system's user, network and IPC namespaces for new ones of the
// helper's own, where the system lets an unprivileged process: no network
// but its own, empty. Only while the helper has a single thread.
void leave_namespaces();

}  // namespace orvanta::helper_platform

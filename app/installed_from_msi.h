#pragma once

namespace orvanta {

// Whether the running program is the one an MSI installed (Windows): its
// file is the key of the MSI's program component.
bool installed_from_msi();

}  // namespace orvanta

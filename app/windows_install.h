#pragma once

namespace orvanta {

// Which of Orvanta's installs the running program is (Windows): the MSI's
// (its file is the key of the MSI's program component), the installer's
// for all users or for this user (its folder is the one the installer's
// uninstall entry names), or none of them: a portable copy.
enum class WindowsInstall { msi, all_users, this_user, portable };
WindowsInstall this_install();

}  // namespace orvanta

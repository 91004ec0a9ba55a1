#pragma once

// Unpacking an update package: a tar archive in any compression libarchive
// reads. The whole package is refused, and nothing of it is left, when any
// entry is unsafe to write: an absolute name, a ".." component, a link that
// leads outside the folder, a device, pipe or socket, or set-user-id or
// set-group-id bits.

#include <string>

namespace voup {

// Unpacks `archive` into `folder`, which must not exist yet; it is made
// (mode 0755 once complete). Empty on success; otherwise why, and `folder`
// is gone again.
std::string UnpackPackage(const std::string& archive, const std::string& folder);

}  // namespace voup

#pragma once

// Which addresses the program's services may be reached at.

#include <string_view>

namespace platform {

// https with a host, or http to 127.0.0.0/8, ::1 or localhost; no user
// information in the address.
bool IsAcceptableServiceUrl(std::string_view url);

}  // namespace platform

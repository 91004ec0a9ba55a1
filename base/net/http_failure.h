#pragma once

// A failed request in words a user can read on a terminal or in a window.
// The client's own failure text names its classes and functions; it belongs
// in a log, not in front of the user.

#include <string>

namespace ShareCode {

class CCurlHttpBase;

// "the service answered with status 302", "the service's reply was too
// large" or "the service could not be reached (<libcurl's words>)", for the
// client's last request.
std::string HttpFailureText(const CCurlHttpBase& client);

}  // namespace ShareCode

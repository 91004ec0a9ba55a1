#pragma once

// The texts the caption shows for the account service's error codes, in
// the user's language.

#include <cstdint>
#include <string>

namespace mainui {

// The code's text; a code without a text of its own gets the text for an
// unknown error. Code 1 is no error: empty.
std::wstring AccountErrorText(intptr_t code);

}  // namespace mainui

// How a failure's message is put before the user.
#pragma once

#include <string>

namespace tarvello {

// The message with a period appended when it is not empty and its last character comes
// after "." in the character table, so "not valid" ends in a period while texts already
// ending in ".", ")" or a quote keep their ending.
std::string withFinalPeriod(const std::string& message);

}  // namespace tarvello

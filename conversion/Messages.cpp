/*
 * Ends failure messages shown to the user with a period.
 */
#include "conversion/Messages.h"

namespace tarvello {

std::string withFinalPeriod(const std::string& message) {
  // Unsigned, bytes above 127 also count as after '.'.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

}  // namespace tarvello

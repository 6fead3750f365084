// How a failure's message is put before the user.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace tarvello {

// The message with a period appended when it is not empty and its last character comes
// after "." in the character table, so "not valid" ends in a period while texts already
// ending in ".", ")" or a quote keep their ending.
std::string withFinalPeriod(const std::string& message);

// The text a failure shows the user: a failure of the program's own carries it; running
// out of memory reads as the system's text for that; any other exception gives what() .
// The window and the command-line programs both report through this one rule.
std::string failureMessage(const std::exception_ptr& failure);

// One report line of a command-line program: "PROGRAM: PATH: MESSAGE." with the final
// period rule. Scripts read reports line by line, so the line never breaks: a message's
// own line break (the system error's "\r\n") becomes a space, and any other control
// character in the path or the message is written as an escape (\n, \t, \r, \xHH).
std::string reportLine(std::string_view program, std::string_view path, std::string_view message);

// A report line without a path, "PROGRAM: MESSAGE.", for what concerns no one file (a
// command line not understood, a failure before any file was reached); the same rules.
std::string reportLine(std::string_view program, std::string_view message);

}  // namespace tarvello

// The way a long command is stopped from outside: its progress report throws
// CommandCancelled on the thread that runs the command. Everything between
// the report and the command's caller unwinds as from any other exception,
// and a command that promises it leaves what it works on as it was before it
// began. Whoever asked for the stop catches it; it is no failure to show.
#pragma once

#include <exception>

class CommandCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "The command was cancelled."; }
};

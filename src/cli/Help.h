// The texts of --help, of COMMAND --help and the short usage line shown with
// a usage error.
#pragma once

#include "cli/Arguments.h"

#include <string>

std::string GeneralHelp();
std::string CommandHelp(Command command);
// One or two lines: the command's synopsis (or the general one) and where
// to find more.
std::string UsageLine(Command command);

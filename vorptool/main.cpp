// vorp: the engine's command-line tool. See vorp.1.
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "vorptool/command.h"

namespace {

// A damaged file can stop the engine; its message then follows this prefix.
void beforeFatalMessage() { std::fputs("vorp: stopped on a damaged file: ", stderr); }

}  // namespace

int main(int argc, char** argv) {
  vorp::setFatalCleanup(beforeFatalMessage);
  vorp::stopOnMapFaults(nullptr, "vorp: ");
  vorptool::Input in(STDIN_FILENO);
  vorptool::Output out(STDOUT_FILENO);
  return vorptool::runProgram(std::vector<std::string>(argv, argv + argc), {in, out, std::cerr});
}

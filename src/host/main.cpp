/*
 * Passes the arguments after the program name to the host's Main.
 */
#include <iostream>
#include <string>
#include <vector>

#include "host/Host.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return Mirvel::App::Main(args, std::cout, std::cerr);
}

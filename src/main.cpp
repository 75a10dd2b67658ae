#include "host/command_line.h"

int main(int argc, char** argv) {
  return belno::Main(argc, argv);
}

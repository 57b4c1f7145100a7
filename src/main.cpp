#include "console/program_start.h"

int main(int argc, char** argv) { return quarlin::console::ProgramStart(argc, argv); }

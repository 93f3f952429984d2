/*
 * Hands the command line to `program_main` and returns its exit status.
 */
#include "program/entry.h"

int main(int argc, char** argv) { return kivo::program::program_main(argc, argv); }

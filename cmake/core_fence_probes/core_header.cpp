// Must build: the core's own headers and those of the libraries below it are in reach.
#include "terminal/model/ansi/handler.h"
#include "terminal/model/blocks/block_list_hooks.h"

int main() { return 0; }

kivo_fuzzer(grid DEPS kivo_terminal_core)

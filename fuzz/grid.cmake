kivo_fuzzer(grid DEPS kivo_app)

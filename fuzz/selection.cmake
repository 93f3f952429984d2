kivo_fuzzer(block_selection DEPS kivo_app)

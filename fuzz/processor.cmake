kivo_fuzzer(processor DEPS kivo_app)

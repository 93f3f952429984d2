kivo_fuzzer(dcs_hooks DEPS kivo_app)

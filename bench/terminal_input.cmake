kivo_bench(terminal_input DEPS kivo_app)

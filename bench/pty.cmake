kivo_bench(pty_throughput DEPS kivo_app)

kivo_bench(processor_throughput DEPS kivo_app PkgConfig::VTERM)

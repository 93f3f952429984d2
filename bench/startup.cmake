kivo_bench(startup_ipc DEPS kivo_app)
kivo_bench(startup_log_record DEPS kivo_app)
kivo_bench(startup_first_frame DEPS kivo_app)

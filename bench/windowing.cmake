kivo_bench(windowing_posted_tasks DEPS ui)

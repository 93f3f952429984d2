# Computing a session's chips in a large git repository, and drawing the chip prompt line.
kivo_bench(context_chips DEPS kivo_app)

# The split tree, header drags, header painting and a split's new bash session.
kivo_bench(pane_group_tree DEPS kivo_app)

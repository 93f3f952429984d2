// Must not build: the interface library lies above the terminal core.
#include "image_cache/image_type.h"

int main() { return 0; }

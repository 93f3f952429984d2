// Must not build: the terminal model and the rest of app/ lie above the terminal core.
#include "terminal/model/terminal_model.h"

int main() { return 0; }

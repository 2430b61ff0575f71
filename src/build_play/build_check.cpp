// Placeholder until the build check lands: a build is always needed.
#include "build_play/build_check.h"

int needs_build() { return 1; }

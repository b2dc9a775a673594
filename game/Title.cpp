#include "Title.h"

int ShowTitle() { return 0; }

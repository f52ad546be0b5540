#include "service/version.h"

#include "refhost/UpdateJobHarness.h"

#include "tracing/myversion.h"

const char* MyProductVersion() { return MORVANE_PRODUCT_VERSION; }
const char* MyFileVersion() { return MORVANE_FILE_VERSION; }

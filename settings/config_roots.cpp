#include "settings/config_roots.h"

#include "common/suite_names.h"

#define ONDREL_ROOT_V7 "Software\\" ONDREL_MAKER_NAME "\\" ONDREL_SUITE_NAME
#define ONDREL_ROOT_V6 "Software\\" ONDREL_MAKER_NAME "\\Ondrel v6"

const char* const kRootV7 = ONDREL_ROOT_V7;
const char* const kRootV7Config = ONDREL_ROOT_V7 "\\Config";
const char* const kRootV7ConfigDef = ONDREL_ROOT_V7 "\\ConfigDef";
const char* const kRootV6 = ONDREL_ROOT_V6;
const char* const kRootV6Config = ONDREL_ROOT_V6 "\\Config";
const char* const kRootV6ConfigDef = ONDREL_ROOT_V6 "\\ConfigDef";

// Before start-up assigns them, the roots name the version-7 "Config" keys.
const char* g_configRoot = kRootV7Config;
const char* g_configDefRoot = kRootV7ConfigDef;

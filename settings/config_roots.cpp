#include "settings/config_roots.h"

const char* const kRootV7 = "Software\\Brassel\\Ondrel v7";
const char* const kRootV7Config = "Software\\Brassel\\Ondrel v7\\Config";
const char* const kRootV7ConfigDef = "Software\\Brassel\\Ondrel v7\\ConfigDef";
const char* const kRootV6 = "Software\\Brassel\\Ondrel v6";
const char* const kRootV6Config = "Software\\Brassel\\Ondrel v6\\Config";
const char* const kRootV6ConfigDef = "Software\\Brassel\\Ondrel v6\\ConfigDef";

// Before start-up assigns them, the roots name the version-7 "Config" keys.
const char* g_configRoot = "Software\\Brassel\\Ondrel v7\\Config";
const char* g_configDefRoot = "Software\\Brassel\\Ondrel v7\\ConfigDef";

#pragma once
// The two settings roots: registry paths, relative to a hive, under which
// every setting is read and written (`g_configRoot`) and under which a
// default is stored a second time (`g_configDefRoot`). The launcher's
// operations repoint them during a run.

extern const char* g_configRoot;
extern const char* g_configDefRoot;

extern const char* const kRootV7;           // "Software\Brassel\Ondrel v7"
extern const char* const kRootV7Config;     // "...\Ondrel v7\Config"
extern const char* const kRootV7ConfigDef;  // "...\Ondrel v7\ConfigDef"
extern const char* const kRootV6;           // "Software\Brassel\Ondrel v6"
extern const char* const kRootV6Config;
extern const char* const kRootV6ConfigDef;

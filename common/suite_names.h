#pragma once
// The names the suite is known by on a machine, written here once: its
// maker's and its own (the folders of its logs, its settings' and its
// record's keys, the version blocks), the CAD release it serves, the key
// that release's profiles are read from, and the names a profile's entry
// is read by. Read by the C++ code and by both resource scripts, so each is
// a plain #define of one string literal (or of a number and its text):
// windres reads nothing else, and joins a literal with the ones beside it.
// A longer name is built where it is used, from these and adjacent text.

// Who ships the suite, and the suite: a folder and a key each, below the
// local application data, the program data and SOFTWARE.
#define ONDREL_MAKER_NAME "Brassel"
#define ONDREL_SUITE_NAME "Ondrel v7"

// The release of ZWCAD whose profiles the suite is prepared in, as a number
// and as the text that writes it.
#define ONDREL_CAD_RELEASE            2018
#define ONDREL_TEXT_OF_NUMBER(number) #number
#define ONDREL_TEXT_OF(macro)         ONDREL_TEXT_OF_NUMBER(macro)
#define ONDREL_CAD_RELEASE_TEXT       ONDREL_TEXT_OF(ONDREL_CAD_RELEASE)

// The key (below HKEY_LOCAL_MACHINE) every profile of a release is read
// from, as a format of that release's number.
#define ONDREL_CAD_RELEASE_KEY_FORMAT "SOFTWARE\\ZWSoft\\ZWCAD\\%d"

// The host's own configuration file in a CAD folder, which the suite
// writes only where the host has none.
#define ONDREL_HOST_CONFIG_FILE_NAME "zwcad.exe.config"

// Below a profile's key, the key that lists its add-ons; in an add-on's
// entry, the value naming its module and the value saying how it loads.
#define ONDREL_APPLICATIONS_KEY    "Applications"
#define ONDREL_LOADER_VALUE        "LOADER"
#define ONDREL_LOAD_CONTROLS_VALUE "LOADCTRLS"

// The key (below HKEY_LOCAL_MACHINE\SOFTWARE) of the deployment tool's
// record of what it wrote, and its two keys: the host's configuration files
// it wrote, and the "Applications" keys it made.
#define ONDREL_RECORD_KEY_NAME         "Deployment"
#define ONDREL_HOST_CONFIG_RECORD_NAME ONDREL_HOST_CONFIG_FILE_NAME
#define ONDREL_MADE_KEYS_RECORD_NAME   ONDREL_APPLICATIONS_KEY " made"

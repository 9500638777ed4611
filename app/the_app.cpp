#include "app/ondrel_app.h"

// The one application object of the program; the framework's entry point
// finds it through the registration its constructor makes.
COndrel6EXEApp theApp;

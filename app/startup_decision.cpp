#include "app/ondrel_app.h"

// The start-up decision arrives with the chooser; until then a run that found
// profiles ends here without doing anything with them.
void COndrel6EXEApp::RunStartupDecision(Vector<cad_t>&) {}

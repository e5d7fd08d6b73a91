// rivadov: the desktop program.
#include "gui/gui_app.h"

int main(int argc, char** argv) { return rivadov::RunDesktop(argc, argv); }

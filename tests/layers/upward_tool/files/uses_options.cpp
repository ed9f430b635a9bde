// The file writers reaching up into the command line: the include the layer check must report.
#include "cli/grab_options.h"

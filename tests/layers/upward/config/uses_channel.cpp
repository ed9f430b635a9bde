// Settings reaching up into acquisition: the include the layer check must report.
#include "acquisition/channel.h"

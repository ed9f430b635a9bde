// The header acquisition may include from below.
#pragma once

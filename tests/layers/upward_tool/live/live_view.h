// The live window's header, for its sibling to include.
#pragma once

// A higher folder's header, for the bottom layer to include.
#pragma once

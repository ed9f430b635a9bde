/*
 * Copies a driver DLL into a test's folder, loads that copy through the public loader and unloads
 * it when the object goes. The loader's result stays in exports_, whose module handle answers
 * loaded().
 */
#include "driver_library.h"

const ExportOrdinal kDriverExportOrdinals[VQ_DRIVER_EXPORT_COUNT] = {
#define VQ_EXPORT_ORDINAL(name, type, ordinal) {#name, ordinal},
    VQ_DRIVER_EXPORTS(VQ_EXPORT_ORDINAL)
#undef VQ_EXPORT_ORDINAL
};

std::string DefaultDriverPath() { return ExecutableFolder() + "Vorquill.dll"; }

DriverLibrary::DriverLibrary(const TempFolder& folder, const std::string& source)
    : path_(folder / "Vorquill.dll") {
  // FALSE lets the copy replace a Vorquill.dll already in the folder. A failed copy ends here
  // without loading, which leaves loaded() false.
  if (!CopyFileA(source.c_str(), path_.c_str(), FALSE)) return;
  // A DLL lacking an export is not loaded at all: loaded() is false.
  if (VqLoadDriver(&exports_, path_.c_str()) != VQ_LOAD_OK) ADD_FAILURE() << exports_.message;
}

DriverLibrary::~DriverLibrary() { Unload(); }

void DriverLibrary::Unload() { VqUnloadDriver(&exports_); }

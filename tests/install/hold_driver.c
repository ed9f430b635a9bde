/* hold_driver DLL READY STOP: a host that keeps DLL loaded (LoadLibrary, nothing called) until
   the file STOP appears, at most 60 s. It writes the file READY once the DLL is loaded, so the
   test knows when to try the installer against it. Exit code 0, or 1 when the DLL does not load. */
#include <windows.h>
#include <stdio.h>

int main(int argc, char** argv) {
  HMODULE dll;
  HANDLE ready;
  int waited;
  if (argc != 4) {
    fprintf(stderr, "usage: hold_driver DLL READY STOP\n");
    return 2;
  }
  dll = LoadLibraryA(argv[1]);
  if (dll == NULL) {
    fprintf(stderr, "cannot load %s (error %lu)\n", argv[1], (unsigned long)GetLastError());
    return 1;
  }
  ready = CreateFileA(argv[2], GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (ready != INVALID_HANDLE_VALUE) CloseHandle(ready);
  for (waited = 0; waited < 60000 && GetFileAttributesA(argv[3]) == INVALID_FILE_ATTRIBUTES; waited += 50) Sleep(50);
  FreeLibrary(dll);
  return 0;
}

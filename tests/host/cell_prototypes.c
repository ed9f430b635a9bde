/* A host that links the DLL through its import library and calls the exports by prototype;
   it keeps the multimedia header out, as it must. */
#define WIN32_LEAN_AND_MEAN
#define VORQUILL_PROTOTYPES
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "vorquill.h"

int CheckPrototypes(void);

int CheckPrototypes(void) {
  char name[32];
  memset(name, 0, sizeof name);
  GetDriverName(name, (int32_t)sizeof name - 1);
  if (strcmp(name, "Orvanel Vorquill Driver") != 0 || DeviceReady() != 0 || DeviceError() != 0) {
    printf("prototypes: GetDriverName gave \"%s\", DeviceReady %d, DeviceError %d\n", name,
           (int)DeviceReady(), (int)DeviceError());
    return 1;
  }
  return 0;
}

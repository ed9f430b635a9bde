/* One cell of the header matrix per language standard: vorquill.h and vorquill_loader.h in
   every way a host may include them, compiled with warnings as errors and run against the
   real DLL.  usage: header_matrix_STD DLL MISSING_DLL */
#include <stdio.h>

int CheckPlainWindows(const char* dll, const char* missing_dll);
int CheckWithMultimedia(const char* dll, const char* missing_dll);
int CheckLeanWithMultimediaAfter(const char* dll, const char* missing_dll);
int CheckPrototypes(void);

int main(int argc, char** argv) {
  int failures = 0;
  if (argc != 3) {
    printf("usage: header_matrix DLL MISSING_DLL\n");
    return 2;
  }
  failures += CheckPlainWindows(argv[1], argv[2]);
  failures += CheckWithMultimedia(argv[1], argv[2]);
  failures += CheckLeanWithMultimediaAfter(argv[1], argv[2]);
  failures += CheckPrototypes();
  printf("%s\n", failures == 0 ? "header matrix: every cell passed" : "header matrix: FAILED");
  return failures == 0 ? 0 : 1;
}

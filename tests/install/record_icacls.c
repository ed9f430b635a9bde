/* Stands in for the system's icacls in the install tests: appends its command line (after the
   program's name) to C:\icacls-args.txt and exits with the number in C:\icacls-answer.txt, or
   0 when there is none, so a test can see what the installer asked and make the grant fail. */
#include <windows.h>
#include <stdio.h>

int main(void) {
  const char* line = GetCommandLineA();
  FILE* answer;
  FILE* args;
  int code = 0;
  if (*line == '"') {
    line = strchr(line + 1, '"');
    line = line != NULL ? line + 1 : "";
  } else {
    while (*line != '\0' && *line != ' ') ++line;
  }
  while (*line == ' ') ++line;
  args = fopen("C:\\icacls-args.txt", "a");
  if (args != NULL) {
    fprintf(args, "%s\n", line);
    fclose(args);
  }
  answer = fopen("C:\\icacls-answer.txt", "r");
  if (answer != NULL) {
    if (fscanf(answer, "%d", &code) != 1) code = 0;
    fclose(answer);
  }
  return code;
}

// The program entry only dispatches; the commands live in the core.
#include <cstdio>

int main(int, char**) {
  std::fputs("Error: this build has no window\n", stderr);
  return 1;
}

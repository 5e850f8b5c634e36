#include <cstdio>

// Not built yet.
int main() {
  std::fputs("mdqueue: not built yet\n", stderr);
  return 1;
}

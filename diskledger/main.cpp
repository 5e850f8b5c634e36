#include <cstdio>

// Not built yet.
int main() {
  std::fputs("diskledger: not built yet\n", stderr);
  return 1;
}

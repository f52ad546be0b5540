// Placeholder entry until the request protocol lands.
#include <cstdio>

int main() {
  std::fputs("{\"canceled\":false,\"command\":\"\",\"error\":\"not available yet\",\"ok\":false}\n", stdout);
  return 0;
}

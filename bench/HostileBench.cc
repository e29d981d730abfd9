// Writes the crafted hostile cases (files much smaller than the work or the
// memory they ask for) into a folder, one PDF per case, for bench/hostile.sh
// to time through the program. Usage: hostile_bench DIR
#include <cstdio>
#include <string>
#include "HostileDocs.h"

int main(int argc, char *argv[]) {
  if (argc != 2) {
    fprintf(stderr, "usage: hostile_bench DIR\n");
    return 1;
  }
  for (const HostileCase &c : hostile::allCases()) {
    std::string path = std::string(argv[1]) + "/" + c.name + ".pdf";
    std::string pdf = c.make();
    FILE *f = fopen(path.c_str(), "wb");
    if (!f || fwrite(pdf.data(), 1, pdf.size(), f) != pdf.size()) {
      fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    fclose(f);
    printf("%s\n", c.name.c_str());
  }
  return 0;
}

// Runs a fuzz target over saved inputs without libFuzzer, so that every
// target also builds with g++ and the test suite replays the seeds and the
// regression inputs. Each argument is a file, or a folder whose files run in
// name order. Exits non-zero when an argument cannot be read; a crash or a
// sanitizer report ends the process as it would under the fuzzer.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

bool runFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    fprintf(stderr, "cannot read %s\n", path.c_str());
    return false;
  }
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A copy of exactly the input's size, so that reads past its end are caught.
  std::vector<uint8_t> data(bytes.begin(), bytes.end());
  LLVMFuzzerTestOneInput(data.empty() ? nullptr : data.data(), data.size());
  return true;
}

} // namespace

int main(int argc, char **argv) {
  int run = 0;
  bool ok = true;
  for (int i = 1; i < argc; ++i) {
    std::error_code ec;
    if (std::filesystem::is_directory(argv[i], ec)) {
      std::vector<std::string> files;
      for (const auto &entry : std::filesystem::directory_iterator(argv[i], ec))
        if (entry.is_regular_file(ec) && entry.path().filename().string()[0] != '.')
          files.push_back(entry.path().string());
      std::sort(files.begin(), files.end());
      for (const std::string &f : files) {
        ok = runFile(f) && ok;
        ++run;
      }
    } else {
      ok = runFile(argv[i]) && ok;
      ++run;
    }
  }
  printf("%d inputs run\n", run);
  return ok ? 0 : 1;
}

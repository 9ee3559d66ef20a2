// A stand-in for libFuzzer's driver on compilers without it: every file named
// on the command line (or found directly inside a named folder) is fed to the
// target once.
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

static int runFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return 0;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    return 1;
}

int main(int argc, char **argv)
{
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (!arg.empty() && arg[0] == '-')
            continue;
        struct stat st
        {
        };
        if (stat(arg.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            if (DIR *dir = opendir(arg.c_str())) {
                while (dirent *entry = readdir(dir)) {
                    std::string name = entry->d_name;
                    if (name != "." && name != "..")
                        count += runFile(arg + "/" + name);
                }
                closedir(dir);
            }
        } else {
            count += runFile(arg);
        }
    }
    std::printf("replayed %d inputs\n", count);
    return 0;
}
